/*
 * Three commands fetch data through a Session and print it as styled text: applications, startup
 * items, and facts about the computer. Each builds a request, sends its encoded bytes with
 * session.call, and passes the optional reply unopened to session.finishAs, along with a lambda
 * that prints the typed answer and returns kOk. What finishAs returns becomes the command's
 * result, so an empty reply is left for it to deal with. The helpers turn raw values, a number of
 * seconds and a startup kind, into words for those lines.
 */
#include <cstdio>

#include "host/cli/commands.h"
#include "host/cli/session.h"
#include "host/platform/locations.h"
#include "protocol/methods.h"

namespace velarin::cli {
namespace {

namespace request = protocol::request;

// Shows two units and drops the rest without rounding. 93784 seconds give 1 day and 2 hours, and
// the 3 minutes left over are not printed; below one day it shows hours and minutes, so 59 seconds
// come out as zero of both.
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
    // The first column must match the channel's spelling exactly, including case, or the lookup
    // misses.
    static constexpr Words kWords[] = {
        {"userAgent", "user service", "user agent"},
        {"globalAgent", "system autostart", "global agent"},
        {"daemon", "system service", "daemon"},
        {"loginItem", "autostart", "login item"},
    };
    // Any profile other than Linux gets the macOS wording.
    const bool onLinux = platform::profile() == platform::Profile::Linux;
    for (const Words& w : kWords)
        if (kind == w.kind) return onLinux ? w.onLinux : w.onMacos;
    // A kind missing from the table is shown as it arrived, so a new one still prints before it
    // has words here.
    return kind;
}

int runApps(const Common& common) {
    Session session(common, /*drawsIcons=*/true);
    const request::ListApps call;
    const std::string method(call.method);
    std::optional<wire::Bytes> reply = session.call(method, call.encode());
    return session.finishAs<protocol::ListAppsAnswer>(method, reply, [&](const protocol::ListAppsAnswer& answer) {
        const Style& s = session.style();
        // Summed in 64 bits, so a total beyond 2 GiB does not wrap.
        std::int64_t bytes = 0;
        const std::vector<protocol::AppInfo>& apps = answer.apps;
        for (const protocol::AppInfo& app : apps) {
            bytes += app.size;
            // The size is padded before the style strings go around it, so they do not count
            // towards the column width.
            std::printf("%s%s%s  %s%s %s%s  %s\n", s.cyan().c_str(), pad(session.size(app.size), 10, true).c_str(),
                        s.reset().c_str(), s.bold().c_str(), visible(app.name, session.utf8()).c_str(),
                        visible(app.version, session.utf8()).c_str(), s.reset().c_str(), session.path(app.path).c_str());
        }
        // The summary is printed even for an empty list, with both totals at zero.
        std::printf("%s%s, %s%s\n", s.bold().c_str(), counted(static_cast<std::int64_t>(apps.size()), "application", "applications").c_str(),
                    session.size(bytes).c_str(), s.reset().c_str());
        return kOk;
    });
}

int runStartup(const Common& common) {
    Session session(common);
    const request::ListStartupItems call;
    const std::string method(call.method);
    std::optional<wire::Bytes> reply = session.call(method, call.encode());
    return session.finishAs<protocol::ListStartupItemsAnswer>(method, reply, [&](const protocol::ListStartupItemsAnswer& answer) {
        const Style& s = session.style();
        const std::vector<protocol::StartupItem>& items = answer.items;
        for (const protocol::StartupItem& item : items) {
            const bool on = item.enabled;
            // The kind column is 16 wide because "system autostart", the longest wording in the
            // table, has 16 characters. A longer unknown kind is not cut; it pushes the name to
            // the right.
            std::printf("%s%-3s%s  %-16s %s%s%s  %s\n", on ? s.green().c_str() : s.dim().c_str(), on ? "on" : "off",
                        s.reset().c_str(), startupKindWords(item.kind).c_str(), s.bold().c_str(),
                        visible(item.name, session.utf8()).c_str(), s.reset().c_str(), session.path(item.path).c_str());
        }
        std::printf("%s%s%s\n", s.bold().c_str(), counted(static_cast<std::int64_t>(items.size()), "startup item", "startup items").c_str(),
                    s.reset().c_str());
        return kOk;
    });
}

int runInfo(const Common& common) {
    Session session(common);
    const request::SystemInfo call;
    const std::string method(call.method);
    std::optional<wire::Bytes> reply = session.call(method, call.encode());
    return session.finishAs<protocol::SystemInfo>(method, reply, [&](const protocol::SystemInfo& info) {
        const Style& s = session.style();
        // Labels are padded to 9 characters, one more than "Computer", so the values line up; a
        // longer label would break the column.
        auto line = [&](const char* label, const std::string& value) {
            std::printf("%s%-9s%s %s\n", s.bold().c_str(), label, s.reset().c_str(), value.c_str());
        };
        line("System", visible(info.os, session.utf8()) + " " + visible(info.osVersion, session.utf8()) + " (" +
                           visible(info.arch, session.utf8()) + ")");
        line("Computer", visible(info.host, session.utf8()));
        line("User", visible(info.user, session.utf8()) + ", home " + session.path(info.home));
        line("CPU", visible(info.cpu, session.utf8()) + ", " + std::to_string(info.cores) + " cores");
        const std::int64_t total = info.memTotal, used = info.memUsed;
        line("Memory", session.size(used) + " used of " + session.size(total));
        line("Uptime", uptime(info.uptime));
        std::printf("%sDisks%s\n", s.bold().c_str(), s.reset().c_str());
        for (const protocol::DiskInfo& disk : info.disks) {
            const std::int64_t size = disk.total, free = disk.free;
            // Multiplying before dividing keeps the integer result from collapsing to 0: size 500
            // with 125 free gives 375 * 100 / 500 = 75. The fraction is cut, so 999 used of 1000
            // shows 99, and a disk reporting size 0 shows 0 instead of dividing by zero.
            const int percent = size > 0 ? static_cast<int>((size - free) * 100 / size) : 0;
            std::printf("  %s used of %s (%d%%), %s free  %s\n", pad(session.size(size - free), 10, true).c_str(),
                        session.size(size).c_str(), percent, session.size(free).c_str(),
                        session.path(disk.path).c_str());
        }
        return kOk;
    });
}

}  // namespace velarin::cli
