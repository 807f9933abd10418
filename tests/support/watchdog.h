// A hang guard, not a speed check: if the guarded step has not finished long
// after it should have (a deadlocked barrier, a worker never joined), the
// test program ends with a message naming the step, so that CI fails at once
// instead of waiting for its time limit.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class Watchdog {
public:
    Watchdog(std::string step, std::chrono::seconds limit) : step_(std::move(step)) {
        guard_ = std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!ended_.wait_for(lock, limit, [this] { return done_; })) {
                std::fprintf(stderr, "\nhang: %s has not finished after %lld s\n", step_.c_str(),
                             static_cast<long long>(limit.count()));
                std::fflush(nullptr);
                std::abort();
            }
        });
    }
    ~Watchdog() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_one();
        guard_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::string step_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread guard_;
};
