#include <cstdio>

#include "host/cli/commands.h"
#include "host/cli/session.h"
#include "host/platform/locations.h"

namespace velarin::cli {
namespace {

std::string uptime(std::int64_t seconds) {
    const std::int64_t days = seconds / 86400, hours = seconds % 86400 / 3600, minutes = seconds % 3600 / 60;
    if (days > 0) return counted(days, "day", "days") + ", " + counted(hours, "hour", "hours");
    return counted(hours, "hour", "hours") + ", " + counted(minutes, "minute", "minutes");
}

}  // namespace

std::string startupKindWords(const std::string& kind) {
    // The channel keeps launchd's names on every platform; people read their own system's.
    struct Words {
        const char* kind;
        const char* onLinux;
        const char* onMacos;
    };
    static constexpr Words kWords[] = {
        {"userAgent", "user service", "user agent"},
        {"globalAgent", "system autostart", "global agent"},
        {"daemon", "system service", "daemon"},
        {"loginItem", "autostart", "login item"},
    };
    const bool onLinux = platform::profile() == platform::Profile::Linux;
    for (const Words& w : kWords)
        if (kind == w.kind) return onLinux ? w.onLinux : w.onMacos;
    return kind;
}

int runApps(const Common& common) {
    Session session(common, /*drawsIcons=*/true);
    const std::string method = "listApps";
    std::optional<wire::Bytes> reply = session.call(method, wire::Value());
    return session.finish(method, reply, [&](const wire::Value& answer) {
        const Style& s = session.style();
        std::int64_t bytes = 0;
        const wire::List& apps = list(answer, "apps");
        for (const wire::Value& app : apps) {
            bytes += number(app, "size");
            std::printf("%s%s%s  %s%s %s%s  %s\n", s.cyan().c_str(), pad(session.size(number(app, "size")), 10, true).c_str(),
                        s.reset().c_str(), s.bold().c_str(), visible(text(app, "name"), session.utf8()).c_str(),
                        visible(text(app, "version"), session.utf8()).c_str(), s.reset().c_str(), session.path(text(app, "path")).c_str());
        }
        std::printf("%s%s, %s%s\n", s.bold().c_str(), counted(static_cast<std::int64_t>(apps.size()), "application", "applications").c_str(),
                    session.size(bytes).c_str(), s.reset().c_str());
        return kOk;
    });
}

int runStartup(const Common& common) {
    Session session(common);
    const std::string method = "listStartupItems";
    std::optional<wire::Bytes> reply = session.call(method, wire::Value());
    return session.finish(method, reply, [&](const wire::Value& answer) {
        const Style& s = session.style();
        const wire::List& items = list(answer, "items");
        for (const wire::Value& item : items) {
            const bool on = flag(item, "enabled");
            std::printf("%s%-3s%s  %-16s %s%s%s  %s\n", on ? s.green().c_str() : s.dim().c_str(), on ? "on" : "off",
                        s.reset().c_str(), startupKindWords(text(item, "kind")).c_str(), s.bold().c_str(),
                        visible(text(item, "name"), session.utf8()).c_str(), s.reset().c_str(), session.path(text(item, "path")).c_str());
        }
        std::printf("%s%s%s\n", s.bold().c_str(), counted(static_cast<std::int64_t>(items.size()), "startup item", "startup items").c_str(),
                    s.reset().c_str());
        return kOk;
    });
}

int runInfo(const Common& common) {
    Session session(common);
    const std::string method = "systemInfo";
    std::optional<wire::Bytes> reply = session.call(method, wire::Value());
    return session.finish(method, reply, [&](const wire::Value& info) {
        const Style& s = session.style();
        auto line = [&](const char* label, const std::string& value) {
            std::printf("%s%-9s%s %s\n", s.bold().c_str(), label, s.reset().c_str(), value.c_str());
        };
        line("System", visible(text(info, "os"), session.utf8()) + " " + visible(text(info, "osVersion"), session.utf8()) + " (" +
                           visible(text(info, "arch"), session.utf8()) + ")");
        line("Computer", visible(text(info, "host"), session.utf8()));
        line("User", visible(text(info, "user"), session.utf8()) + ", home " + session.path(text(info, "home")));
        line("CPU", visible(text(info, "cpu"), session.utf8()) + ", " + std::to_string(number(info, "cores")) + " cores");
        const std::int64_t total = number(info, "memTotal"), used = number(info, "memUsed");
        line("Memory", session.size(used) + " used of " + session.size(total));
        line("Uptime", uptime(number(info, "uptime")));
        std::printf("%sDisks%s\n", s.bold().c_str(), s.reset().c_str());
        for (const wire::Value& disk : list(info, "disks")) {
            const std::int64_t size = number(disk, "total"), free = number(disk, "free");
            const int percent = size > 0 ? static_cast<int>((size - free) * 100 / size) : 0;
            std::printf("  %s used of %s (%d%%), %s free  %s\n", pad(session.size(size - free), 10, true).c_str(),
                        session.size(size).c_str(), percent, session.size(free).c_str(),
                        session.path(text(disk, "path")).c_str());
        }
        return kOk;
    });
}

}  // namespace velarin::cli
