#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "wire/executor.h"

namespace wire {

// Worker threads that take tasks in arrival order. With one thread it is a serial queue.
// Destruction drops the tasks not yet started and waits for the running ones to return.
class ThreadQueue : public Executor {
public:
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;
    ~ThreadQueue() override;

    void post(Task task) override;

protected:
    explicit ThreadQueue(int threads);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Runs one task at a time, in the order posted.
class SerialQueue final : public ThreadQueue {
public:
    SerialQueue() : ThreadQueue(1) {}
};

// Runs up to `threads` tasks at once.
class ConcurrentQueue final : public ThreadQueue {
public:
    explicit ConcurrentQueue(int threads = 4) : ThreadQueue(threads) {}
};

// A main queue for programs and tests that have no toolkit event loop: tasks run on the thread that
// calls run() or runUntil().
class LoopQueue final : public Executor {
public:
    void post(Task task) override;

    // Runs tasks until quit() is called; a quit() called before run() ends the next run() at once.
    void run();
    void quit();

    // Runs tasks until `done` answers true or `timeoutMs` passes; answers `done()`.
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 5000);

    // Runs the tasks already posted, and those they post, until the queue is empty.
    void drain();

private:
    bool runOne(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Task> tasks_;
    bool quit_ = false;
};

}  // namespace wire
