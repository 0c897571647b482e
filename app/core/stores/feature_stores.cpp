#include "app/core/stores/feature_stores.h"

namespace velarin::app {

MemoryNotifier::MemoryNotifier(QObject* parent) : AsyncNotifier(parent) {
    timer_.setInterval(kRefreshMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
    timer_.start();
    load();
}

void MemoryNotifier::refresh() {
    fetch().then(this, [this](MemoryInfo info) { publish(std::move(info)); }).onFailed(this, [](const std::exception&) {});
}

void StartupNotifier::refresh() {
    fetch()
        .then(this, [this](std::vector<StartupItem> items) { publish(std::move(items)); })
        .onFailed(this, [this](const std::exception& error) {
            if (!state().value) publishFailure(error.what());
        });
}

QFuture<bool> StartupNotifier::remove(const StartupItem& item) {
    return NativeBridge::instance()
        .removeStartupItem(item)
        .then(this, [this, id = item.id](bool ok) {
            if (ok) {
                std::vector<StartupItem> items = state().value.value_or(std::vector<StartupItem>{});
                std::erase_if(items, [&id](const StartupItem& i) { return i.id == id; });
                publish(std::move(items));
            }
            return ok;
        })
        .onFailed(this, [](const std::exception&) { return false; });
}

QFuture<bool> StartupNotifier::setEnabled(const StartupItem& item, bool enabled) {
    return NativeBridge::instance()
        .setStartupItem(item, enabled)
        .then(this, [this, id = item.id, enabled](bool ok) {
            if (ok) {
                std::vector<StartupItem> items = state().value.value_or(std::vector<StartupItem>{});
                for (StartupItem& i : items)
                    if (i.id == id) i.enabled = enabled;
                publish(std::move(items));
            }
            return ok;
        })
        .onFailed(this, [](const std::exception&) { return false; });
}

}  // namespace velarin::app
