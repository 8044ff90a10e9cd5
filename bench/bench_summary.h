// The summary the benchmark programs print after their runs: the medians that median_keeper
// kept, as ratios of ours to a reference in one table, each against its target, and the main
// that runs the benchmarks and then prints such a summary.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>

#include "median_keeper.h"

namespace orv {

// One row of the summary: benchmark `ours` against benchmark `reference` (function names).
struct comparison {
    const char* what;
    const char* ours;
    const char* reference;
    double target;  // processor-time ratio ours / reference to stay within; 0: for information
};

// "12.34 ms" from a millisecond up, else "123.4 us".
inline std::string time_text(double seconds) {
    char text[32];
    if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    return text;
}

// The table: for each comparison whose two benchmarks ran, the wall and processor times of both
// sides, their ratios, and the target with "ok" or "MISSED" (the processor time is the steadier on
// a loaded machine).
inline void print_comparisons(const char* heading, std::initializer_list<comparison> comparisons,
                              const std::map<std::string, timing>& times) {
    std::printf("\n%-36s %10s %10s %6s | %10s %10s %6s | %s\n", heading, "ours wall", "ref wall",
                "ratio", "ours cpu", "ref cpu", "ratio", "target (cpu)");
    for (const comparison& c : comparisons) {
        const auto a = times.find(c.ours), b = times.find(c.reference);
        if (a == times.end() || b == times.end()) continue;
        const double wall = a->second.wall / b->second.wall, cpu = a->second.cpu / b->second.cpu;
        char target[24] = "-";
        if (c.target > 0)
            std::snprintf(target, sizeof target, "<= %.2f %s", c.target,
                          cpu <= c.target ? "ok" : "MISSED");
        std::printf("%-36s %10s %10s %6.2f | %10s %10s %6.2f | %s\n", c.what,
                    time_text(a->second.wall).c_str(), time_text(b->second.wall).c_str(), wall,
                    time_text(a->second.cpu).c_str(), time_text(b->second.cpu).c_str(), cpu,
                    target);
    }
}

// The benchmarks the command line selects, reported by a median_keeper whose medians then go to
// summary(times). The status for main: 1 for an argument Google Benchmark does not know.
template <class Summary>
int run_benchmarks_with_summary(int argc, char** argv, Summary summary) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    median_keeper reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    summary(reporter.times);
    benchmark::Shutdown();
    return 0;
}

}  // namespace orv
