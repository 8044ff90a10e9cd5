// A console reporter for the benchmark programs that print ratios at the end: it shows the runs
// as usual and keeps each benchmark's median wall and processor time per iteration (the plain
// run's times when there are no repetitions). On a loaded machine the processor time is the
// steadier of the two. A run with a "child_cpu_ms" counter (work done in a child process) takes
// that as its processor time.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace orv {

struct timing {
    double wall = 0;  // seconds per iteration
    double cpu = 0;
};

class median_keeper : public benchmark::ConsoleReporter {
   public:
    std::map<std::string, timing> times;  // by benchmark function name

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            if (!median && !single) continue;
            const double unit = benchmark::GetTimeUnitMultiplier(r.time_unit);
            timing t{r.GetAdjustedRealTime() / unit, r.GetAdjustedCPUTime() / unit};
            const auto child = r.counters.find("child_cpu_ms");
            if (child != r.counters.end()) t.cpu = child->second.value * 1e-3;
            times[r.run_name.function_name] = t;
        }
    }
};

}  // namespace orv
