#pragma once
// Bounds the steps of a test that a fault could make hang for ever: when one step has not ended
// within the limit, the test program says which and stops, so the test fails instead of hanging.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace vorntest {

class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit) : limit_(limit), thread_([this] { watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Starts the clock on step `what`; it runs until the next step or done().
    void step(const std::string& what) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            what_ = what;
            ++steps_;
        }
        changed_.notify_all();
    }
    void done() { step(std::string()); }

private:
    void watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopping_) {
            const unsigned long long step = steps_;
            const bool moved =
                changed_.wait_for(lock, limit_, [&] { return stopping_ || steps_ != step || what_.empty(); });
            if (!moved) {
                std::fprintf(stderr, "Watchdog: \"%s\" did not end within %lld s\n", what_.c_str(),
                             static_cast<long long>(limit_.count()));
                std::fflush(stderr);
                std::_Exit(EXIT_FAILURE);
            }
            if (what_.empty())
                changed_.wait(lock, [&] { return stopping_ || steps_ != step; });
        }
    }

    const std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string what_;
    unsigned long long steps_ = 0;
    bool stopping_ = false;
    std::thread thread_; // last: starts once the rest is in place
};

} // namespace vorntest
