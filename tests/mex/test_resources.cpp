// Thousands of solves in one loaded module leave nothing of the epoch
// barrier behind. On Windows, winpthreads gives every barrier (and every
// mutex and condition variable of the fallback form) heap blocks and kernel
// handles, so a barrier set up again without being destroyed shows as growth
// of the process's handle count and heap; after a warm-up, many solves must
// leave both where they were. On Linux neither form holds a resource that
// the process could count; there the fault variants count the barrier's
// set-ups and destructions instead (test_faults.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "module_calls.h"
#include "module_loader.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

struct Resources {
    unsigned long handles = 0;  // 0 where the count is not kept (wine)
    uintptr_t nextHandle = 0;   // the value a new handle gets: the lowest free slot
    size_t heapBlocks = 0;
};

#if defined(_WIN32)
Resources resources_now() {
    Resources r;
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    r.handles = handles;
    const HANDLE probe = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    r.nextHandle = reinterpret_cast<uintptr_t>(probe);
    CloseHandle(probe);
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    for (DWORD i = 0; i < count && i < 256; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) ++r.heapBlocks;
        HeapUnlock(heaps[i]);
    }
    return r;
}
#endif

class BarrierResources : public ::testing::TestWithParam<ModuleKind> {};

TEST_P(BarrierResources, ManySolvesLeaveNoHandleOrHeapBlockBehind) {
#if !defined(_WIN32)
    GTEST_SKIP() << "no countable barrier resources here; the fault tests count set-ups and destructions";
#else
    subhost::console_echo(false);
    const ModuleKind& kind = GetParam();
    std::mt19937_64 rng(11);
    Problem p;
    do p = kind.random(rng, ProblemSizes{12, 2});
    while (kind.dim(p) < 3);
    p.nThread = 3;
    const std::vector<subhost::Array> in = kind.arrays(p);
    LoadedModule module(kind.name);
    const auto solve = [&] {
        const subhost::Result r = module.call(kind.nlhs, pointers(in));
        ASSERT_FALSE(r.raised) << r.error;
        subhost::console_take();
    };
    for (int i = 0; i < 100; ++i) solve();
    const Resources before = resources_now();
    for (int i = 0; i < 2000; ++i) solve();
    const Resources after = resources_now();
    EXPECT_LE(after.handles, before.handles) << "handles grew by " << after.handles - before.handles;
    EXPECT_LE(after.nextHandle, before.nextHandle) << "the handle table grew";
    EXPECT_LE(after.heapBlocks, before.heapBlocks) << "heap blocks grew by " << after.heapBlocks - before.heapBlocks;
    std::printf("handles %lu -> %lu, next handle %#llx -> %#llx, heap blocks %zu -> %zu\n", before.handles,
                after.handles, static_cast<unsigned long long>(before.nextHandle),
                static_cast<unsigned long long>(after.nextHandle), before.heapBlocks, after.heapBlocks);
#endif
}

INSTANTIATE_TEST_SUITE_P(AllModules, BarrierResources, ::testing::ValuesIn(module_kinds()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
