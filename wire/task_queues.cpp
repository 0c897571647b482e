/*
 * Runs posted tasks in arrival order, either on worker threads the queue owns or on the thread
 * that calls its loop. In both kinds a mutex guards the task deque and the stop flag, and a task
 * is moved out and run with the mutex released, so it can post to the same queue. Stopping the
 * worker queue discards what is waiting, while a loop that has quit keeps the tasks it has not
 * run.
 */
#include "wire/task_queues.h"

#include <algorithm>
#include <chrono>

namespace wire {

ThreadQueue::ThreadQueue(int threads) {
    threads_.reserve(threads);
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

ThreadQueue::~ThreadQueue() {
    {
        // Setting the flag under the mutex means a worker cannot miss the wake-up between testing
        // its condition and going to sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        tasks_.clear();
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void ThreadQueue::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
}

void ThreadQueue::work() {
    for (;;) {
        // Declared inside the loop so that a finished task, with whatever it captured, is
        // destroyed before the worker waits again.
        Task task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (stopping_) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

void LoopQueue::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
}

bool LoopQueue::runOne(std::unique_lock<std::mutex>& lock) {
    if (tasks_.empty()) return false;
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
    return true;
}

void LoopQueue::run() {
    std::unique_lock lock(mutex_);
    // A quit() that came before run() counts: another thread may ask for it before this one gets here.
    while (!quit_) {
        ready_.wait(lock, [this] { return quit_ || !tasks_.empty(); });
        // Finds nothing to do when quit() alone ended the wait.
        runOne(lock);
    }
    quit_ = false;  // used up: the next run() lasts until its own quit()
}

void LoopQueue::quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    ready_.notify_one();
}

bool LoopQueue::runUntil(const std::function<bool()>& done, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(mutex_);
    for (;;) {
        // `done` is called unlocked because it may post here, and the mutex is not recursive.
        lock.unlock();
        bool finished = done();
        lock.lock();
        if (finished) return true;
        if (!runOne(lock)) {
            // Nothing to run: sleep until a task arrives, waking now and then to look at `done`.
            auto wake = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
            ready_.wait_until(lock, wake, [this] { return !tasks_.empty(); });
            // The deadline ends the loop only once the queue is empty; waiting tasks still run
            // after it.
            if (std::chrono::steady_clock::now() >= deadline && tasks_.empty()) {
                lock.unlock();
                return done();
            }
        }
    }
}

void LoopQueue::drain() {
    std::unique_lock lock(mutex_);
    while (runOne(lock)) {
    }
}

}  // namespace wire
