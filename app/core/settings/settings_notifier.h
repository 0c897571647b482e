#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/platform/services.h"
#include "app/core/stores/store.h"

namespace velarin::app {

enum class ThemeMode { system = 0, light = 1, dark = 2 };

struct Settings {
    ThemeMode themeMode = ThemeMode::dark;
    bool toTrash = false;
    bool confirmDeletes = true;
    std::int64_t largeMinBytes = 104857600;
    std::int64_t totalFreed = 0;
    std::int64_t lastCleaned = 0;  // seconds since the epoch; 0 = never
    bool reducedMotion = false;    // decorative animations hold still
    bool largeHidden = false;      // the large-files scan also enters hidden folders
    // Names and absolute paths (patterns allowed) that no scan enters, as the user added them.
    std::vector<std::string> exclusions;
    // The host keeps each disk analysis (and the duplicates' digests) to show and compare next time.
    bool rememberAnalyses = true;

    struct Changes {
        std::optional<ThemeMode> themeMode;
        std::optional<bool> toTrash;
        std::optional<bool> confirmDeletes;
        std::optional<std::int64_t> largeMinBytes;
        std::optional<std::int64_t> totalFreed;
        std::optional<std::int64_t> lastCleaned;
        std::optional<bool> reducedMotion;
        std::optional<bool> largeHidden;
        std::optional<std::vector<std::string>> exclusions;
        std::optional<bool> rememberAnalyses;
    };
    Settings copyWith(const Changes& c) const {
        Settings s = *this;
        if (c.themeMode) s.themeMode = *c.themeMode;
        if (c.toTrash) s.toTrash = *c.toTrash;
        if (c.confirmDeletes) s.confirmDeletes = *c.confirmDeletes;
        if (c.largeMinBytes) s.largeMinBytes = *c.largeMinBytes;
        if (c.totalFreed) s.totalFreed = *c.totalFreed;
        if (c.lastCleaned) s.lastCleaned = *c.lastCleaned;
        if (c.reducedMotion) s.reducedMotion = *c.reducedMotion;
        if (c.largeHidden) s.largeHidden = *c.largeHidden;
        if (c.exclusions) s.exclusions = *c.exclusions;
        if (c.rememberAnalyses) s.rememberAnalyses = *c.rememberAnalyses;
        return s;
    }
    bool operator==(const Settings&) const = default;
};

// The user's preferences and cleaning statistics, kept in the preferences service. Starts with the
// defaults and loads the stored values on the next turn of the event loop; writes go out only once
// loaded.
class SettingsNotifier : public Store {
public:
    // The six threshold choices of the large-file scan, in mebibytes.
    static constexpr int kLargeChoicesMiB[] = {50, 100, 250, 500, 1000, 5000};

    explicit SettingsNotifier(Preferences& preferences, std::function<std::int64_t()> clock = {},
                              QObject* parent = nullptr);

    const Settings& state() const { return state_; }

    void setThemeMode(ThemeMode mode);
    void setToTrash(bool flag);
    void setConfirmDeletes(bool flag);
    void setLargeMin(std::int64_t bytes);
    void setLargeHidden(bool on);
    void setReducedMotion(bool flag);
    // Read by the host itself before it saves or reads an analysis.
    void setRememberAnalyses(bool on);
    // Adds an exclusion (trailing slashes dropped); nothing when it is there already. Refused, with the
    // translation key of the reason, when the host would refuse it too: empty, "/" alone, a NUL, or a
    // "/" inside a pattern that is not an absolute path.
    std::optional<QString> addExclusion(std::string pattern);
    void removeExclusion(const std::string& pattern);
    void recordFreed(std::int64_t bytes);
    void resetStats();

private:
    void load();
    void publish(Settings next);
    void write(const char* key, const QVariant& value);

    Preferences& preferences_;
    Preferences* handle_ = nullptr;  // set once loaded
    std::function<std::int64_t()> clock_;
    Settings state_;
};

}  // namespace velarin::app
