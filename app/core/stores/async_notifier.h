#pragma once

#include <QFuture>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "app/core/native/records.h"
#include "app/core/stores/store.h"

namespace velarin::app {

// A value loaded from the host: loading, a value, or a failure. While it reloads, the previous value
// stays readable.
template <typename T>
struct AsyncValue {
    bool loading = true;
    std::optional<T> value;
    std::optional<std::string> error;  // the last load failed
    bool operator==(const AsyncValue&) const = default;
};

// A store of an asynchronously loaded value. An ordinary failure is retried up to 10 times, the n-th
// retry after 200 ms × 2^(n−1), at most 6.4 s; a wrongly typed answer is a programming error and is not
// retried.
template <typename T>
class AsyncNotifier : public Store {
public:
    static constexpr int kMaxRetries = 10;

    // Runs `task` after `delayMs`; the retries wait through it (tests pass one that records the waits).
    using Scheduler = std::function<void(int delayMs, QObject* context, std::function<void()> task)>;

    explicit AsyncNotifier(QObject* parent = nullptr) : Store(parent) {}

    const AsyncValue<T>& state() const { return state_; }
    void setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }

    // Loads again at once, keeping the current value visible meanwhile.
    void markStale() { load(); }

    // The wait before the n-th retry (n from 1).
    static int retryDelayMs(int n) { return std::min(200 << std::min(n - 1, 10), 6400); }

protected:
    virtual QFuture<T> fetch() = 0;

    void load() {
        const int generation = ++generation_;
        retries_ = 0;
        state_.loading = true;
        Q_EMIT changed();
        attempt(generation);
    }

    void publish(T value) {
        state_ = AsyncValue<T>{false, std::move(value), std::nullopt};
        Q_EMIT changed();
    }
    void publishFailure(std::string error) {
        state_.loading = false;
        state_.error = std::move(error);
        Q_EMIT changed();
    }

private:
    void attempt(int generation) {
        fetch()
            .then(this, [this, generation](T value) {
                if (generation == generation_) publish(std::move(value));
            })
            .onFailed(this, [this, generation](const RecordError& error) {
                if (generation == generation_) publishFailure(error.what());
            })
            .onFailed(this, [this, generation](const std::exception& error) {
                if (generation != generation_) return;
                if (retries_ >= kMaxRetries) return publishFailure(error.what());
                ++retries_;
                scheduler_(retryDelayMs(retries_), this, [this, generation] {
                    if (generation == generation_) attempt(generation);
                });
            });
    }

    AsyncValue<T> state_;
    Scheduler scheduler_ = [](int delayMs, QObject* context, std::function<void()> task) {
        QTimer::singleShot(delayMs, context, std::move(task));
    };
    int generation_ = 0;  // a newer load makes older answers and retries moot
    int retries_ = 0;
};

}  // namespace velarin::app
