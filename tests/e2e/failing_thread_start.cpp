// Preloaded into a program under test to make one thread start fail, so that a test can see what
// the program does then. The thread that fails is the N-th (N from ORV_E2E_FAILING_THREAD) that
// the main thread starts on a routine of the program itself; threads of the shared libraries (the
// OpenGL driver's) and threads started by other threads are not counted. Main thread only counts.
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

struct address_search {
    uintptr_t address;
    bool in_program;
};

// dl_iterate_phdr lists the program first: its loaded segments decide, and the walk stops there.
int search_program(dl_phdr_info* info, size_t, void* data) {
    auto* s = static_cast<address_search*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && s->address >= start &&
            s->address - start < segment.p_memsz) {
            s->in_program = true;
        }
    }
    return 1;
}

bool in_program(void* (*routine)(void*)) {
    address_search s{reinterpret_cast<uintptr_t>(routine), false};
    dl_iterate_phdr(search_program, &s);
    return s.in_program;
}

int counted = 0;  // the main thread's starts of program routines; main thread only

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                              void* (*routine)(void*), void* arg) {
    using create_fn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto next = reinterpret_cast<create_fn>(dlsym(RTLD_NEXT, "pthread_create"));
    if (gettid() == getpid() && in_program(routine)) {
        const char* failing = std::getenv("ORV_E2E_FAILING_THREAD");
        if (failing && ++counted == std::atoi(failing)) return EAGAIN;
    }
    return next(thread, attr, routine, arg);
}
