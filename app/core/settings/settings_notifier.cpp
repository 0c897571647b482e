/*
 * Holds the user's settings in memory and mirrors them to Preferences key by key. The constructor
 * only queues load(), which sets handle_ and replaces the whole state with the stored values. From
 * then on a change goes through publish(), which swaps the state and emits changed(), and then to
 * the store, so listeners hear of it before it is written. Exclusions are checked and tidied
 * before they enter the state, and the freed-space totals build on the state already held.
 */
#include "app/core/settings/settings_notifier.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <ctime>

#include "settings/stored_exclusions.h"

namespace velarin::app {
namespace {

template <typename T>
T read(const Preferences& preferences, const char* key, T missing) {
    const QVariant value = preferences.value(QString::fromLatin1(key));
    // An unset key, or a value whose type cannot convert to T, gives `missing`.
    if (!value.isValid() || !value.canConvert<T>()) return missing;
    return value.value<T>();
}

// Shared with the host, which reads the exclusions itself before it deletes anything.
const char* exclusionsKey() { return settings::kExclusionsKey.data(); }

}  // namespace

SettingsNotifier::SettingsNotifier(Preferences& preferences, std::function<std::int64_t()> clock, QObject* parent)
    : Store(parent), preferences_(preferences), clock_(std::move(clock)) {
    // An empty clock falls back to the system time in whole seconds since the epoch.
    if (!clock_) clock_ = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    QPointer<SettingsNotifier> self(this);
    // Queued, so the load waits for the event loop and listeners connected right after
    // construction still get its changed().
    QMetaObject::invokeMethod(this, [self] { if (self) self->load(); }, Qt::QueuedConnection);
}

void SettingsNotifier::load() {
    handle_ = &preferences_;
    // The clamp keeps the cast within 0 to 2: a stored 7 becomes 2, a stored -1 becomes 0.
    const qint64 mode = std::clamp<qint64>(read<qint64>(preferences_, "themeMode", 2), 0, 2);
    Settings loaded{static_cast<ThemeMode>(mode),
                    read<bool>(preferences_, "toTrash", false),
                    read<bool>(preferences_, "confirmDeletes", true),
                    read<qint64>(preferences_, "largeMinBytes", 104857600),
                    read<qint64>(preferences_, "totalFreed", 0),
                    read<qint64>(preferences_, "lastCleaned", 0),
                    read<bool>(preferences_, "reducedMotion", false),
                    read<bool>(preferences_, "largeHidden", false),
                    settings::exclusionsFromStored(preferences_.value(QString::fromLatin1(exclusionsKey())))};
    loaded.rememberAnalyses = read<bool>(preferences_, "rememberAnalyses", true);
    publish(std::move(loaded));
}

// The state is replaced before the signal, so a slot that reads it back sees the new values.
void SettingsNotifier::publish(Settings next) {
    state_ = next;
    Q_EMIT changed();
}

// Does nothing while handle_ is null; the change then lives in memory only.
void SettingsNotifier::write(const char* key, const QVariant& value) {
    if (handle_ != nullptr) handle_->setValue(QString::fromLatin1(key), value);
}

void SettingsNotifier::setThemeMode(ThemeMode mode) {
    publish(state_.copyWith({.themeMode = mode}));
    write("themeMode", static_cast<int>(mode));
}

void SettingsNotifier::setToTrash(bool flag) {
    publish(state_.copyWith({.toTrash = flag}));
    write("toTrash", flag);
}

void SettingsNotifier::setConfirmDeletes(bool flag) {
    publish(state_.copyWith({.confirmDeletes = flag}));
    write("confirmDeletes", flag);
}

void SettingsNotifier::setRememberAnalyses(bool on) {
    publish(state_.copyWith({.rememberAnalyses = on}));
    write("rememberAnalyses", on);
}

void SettingsNotifier::setLargeHidden(bool on) {
    publish(state_.copyWith({.largeHidden = on}));
    write("largeHidden", on);
}

void SettingsNotifier::setLargeMin(std::int64_t bytes) {
    publish(state_.copyWith({.largeMinBytes = bytes}));
    write("largeMinBytes", QVariant::fromValue<qint64>(bytes));
}

void SettingsNotifier::setReducedMotion(bool flag) {
    publish(state_.copyWith({.reducedMotion = flag}));
    write("reducedMotion", flag);
}

// Returns nothing when the pattern is accepted, otherwise the key of the message that says why
// not.
std::optional<QString> SettingsNotifier::addExclusion(std::string pattern) {
    if (pattern.find('\0') != std::string::npos) return QStringLiteral("settings.exclusionNul");
    while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
    if (pattern.empty()) return QStringLiteral("settings.exclusionEmpty");
    // Trailing slashes are already cut down to one character, so "///" arrives here as "/".
    if (pattern == "/") return QStringLiteral("settings.exclusionEverything");
    // A bare name such as "cache" passes, and so does "cache/" once trimmed; "cache/tmp" is
    // refused.
    if (pattern.front() != '/' && pattern.find('/') != std::string::npos) return QStringLiteral("settings.exclusionRelative");
    if (pattern.front() == '/') {
        // Stored as the host reads it: doubled slashes and "." dropped; ".." refused, as a link may send it
        // anywhere and the host would refuse to scan or delete with it.
        std::string tidy;
        // Walks the parts between slashes: "/a//./b" yields "a", "", "." and "b", and tidy becomes
        // "/a/b".
        for (std::size_t at = 1; at <= pattern.size();) {
            std::size_t end = pattern.find('/', at);
            if (end == std::string::npos) end = pattern.size();
            const std::string_view part(pattern.data() + at, end - at);
            at = end + 1;
            if (part.empty() || part == ".") continue;
            if (part == "..") return QStringLiteral("settings.exclusionDotDot");
            tidy += '/';
            tidy += part;
        }
        // Only "." or empty parts were found, as in "/./.", which names the root.
        if (tidy.empty()) return QStringLiteral("settings.exclusionEverything");
        pattern = std::move(tidy);
    } else if (pattern == "." || pattern == "..") {
        return QStringLiteral("settings.exclusionRelative");
    }
    std::vector<std::string> next = state_.exclusions;
    // Compared after tidying, so "/a//b/" counts as a duplicate of "/a/b"; it is accepted without
    // a signal or a write.
    if (std::find(next.begin(), next.end(), pattern) != next.end()) return std::nullopt;
    next.push_back(std::move(pattern));
    publish(state_.copyWith({.exclusions = next}));
    write(exclusionsKey(), settings::storedExclusions(next));
    return std::nullopt;
}

void SettingsNotifier::removeExclusion(const std::string& pattern) {
    std::vector<std::string> next = state_.exclusions;
    // Matches the exact text, so callers pass the pattern in its stored, tidied form.
    if (std::erase(next, pattern) == 0) return;
    publish(state_.copyWith({.exclusions = next}));
    write(exclusionsKey(), settings::storedExclusions(next));
}

void SettingsNotifier::recordFreed(std::int64_t bytes) {
    // Nothing freed leaves lastCleaned as it was.
    if (bytes <= 0) return;
    const std::int64_t now = clock_();
    publish(state_.copyWith({.totalFreed = state_.totalFreed + bytes, .lastCleaned = now}));
    // publish() has already added the bytes: with 500 held and 200 freed, state_ now holds the 700
    // to store.
    write("totalFreed", QVariant::fromValue<qint64>(state_.totalFreed));
    write("lastCleaned", QVariant::fromValue<qint64>(now));
}

void SettingsNotifier::resetStats() {
    publish(state_.copyWith({.totalFreed = 0, .lastCleaned = 0}));
    if (handle_ != nullptr) {
        // Removing the keys is enough, since load() reads a missing one as 0.
        handle_->remove("totalFreed");
        handle_->remove("lastCleaned");
    }
}

}  // namespace velarin::app
