#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace velarin::store {

// One thread that runs writes in the order they were posted, so that saving what an analysis found never
// holds up its answer. Destroying it finishes what was posted first.
class BackgroundWriter {
public:
    BackgroundWriter() : thread_([this] { run(); }) {}
    ~BackgroundWriter() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    void post(std::function<void()> write) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(write));
        }
        wake_.notify_all();
    }

    // Returns once everything posted before the call has run.
    void drain() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and nothing left
            std::function<void()> write = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            lock.unlock();
            write();
            lock.lock();
            busy_ = false;
            if (queue_.empty()) idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the rest is ready
};

}  // namespace velarin::store
