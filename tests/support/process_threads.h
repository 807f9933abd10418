// The threads of this process, as the system lists them: a test that a call
// left no thread of its own running reads the count before and after it.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <thread>

inline size_t threads_of_process() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return size_t(std::distance(begin(tasks), end(tasks)));
}

// A thread that has been joined can still be listed for a moment, while the
// kernel finishes its exit: the count is read again until it comes down to
// `expected` or a second has passed.
inline size_t threads_once_settled(size_t expected) {
    size_t threads = threads_of_process();
    for (int tries = 0; threads > expected && tries < 100; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        threads = threads_of_process();
    }
    return threads;
}
