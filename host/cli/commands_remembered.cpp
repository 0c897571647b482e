/*
 * Shows disk usage as the host remembers it: the saved tree of a folder, or what grew and shrank
 * since an earlier analysis. Both commands send one request through the session, decode the reply,
 * and turn a missing answer or the lack of a saved analysis into an exit status before anything
 * goes to standard output. JSON is therefore given only for a reply that proved usable. The date
 * parser supplies the moment a comparison starts from, with 0 standing for the last analysis.
 */
#include <cstdio>
#include <ctime>

#include "host/cli/usage.h"
#include "protocol/methods.h"

namespace velarin::cli {
namespace {

namespace request = protocol::request;

std::string localTime(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

std::string folderWords(const std::optional<std::string>& path, const Session& session) {
    return path ? session.path(*path) : std::string("your home folder");
}

// "+1.2 GB", "-300 kB".
std::string signedSize(const Session& session, std::int64_t change) {
    // The sign is written apart and the size is formatted from the positive amount, so -300000
    // becomes "-" and the size of 300000. A change of 0 gets a plus.
    return (change < 0 ? "-" : "+") + session.size(change < 0 ? -change : change);
}

}  // namespace

int usageCached(Session& session, const std::optional<std::string>& path, std::int64_t depth) {
    request::SavedDiskUsage call;
    call.depth = depth;
    if (path) call.path = *path;
    call.exclude = session.common().exclude;
    const std::string method(call.method);
    const std::optional<wire::Bytes> reply = session.call(method, call.encode());
    int status = kOk;
    const std::optional<protocol::SavedDiskUsage> saved = answerAs<protocol::SavedDiskUsage>(method, reply, status);
    if (!saved) return status;
    // Checked before the JSON branch, so a script gets kIncomplete and a message on standard
    // error, not an empty analysis with status 0.
    if (saved->analysed <= 0) {
        std::fprintf(stderr, "velarin: no saved analysis of %s%s; run velarin usage without --cached first\n",
                     folderWords(path, session).c_str(), session.common().exclude.empty() ? "" : " with these exclusions");
        return kIncomplete;
    }
    if (session.json()) return session.printJson(reply) ? kOk : 4;
    const Style& s = session.style();
    std::printf("%sAs of %s (saved; not checked since)%s\n", s.dim().c_str(), localTime(saved->analysed).c_str(),
                s.reset().c_str());
    printUsageTree(session, saved->usage);
    return kOk;
}

int usageSince(Session& session, const std::optional<std::string>& path, std::int64_t depth, std::int64_t since) {
    request::DiskChanges call;
    call.depth = depth;
    call.since = since;
    if (path) call.path = *path;
    call.exclude = session.common().exclude;
    const std::string method(call.method);
    const std::optional<wire::Bytes> reply = session.call(method, call.encode());
    int status = kOk;
    const std::optional<wire::Value> answer = answerOf(method, reply, status);
    // Ctrl+C during the call outranks whatever status the reply gave.
    if (!answer) return session.interrupted() ? kInterrupted : status;
    std::optional<protocol::DiskChangesAnswer> read;
    try {
        // The decoded value holds either a root error or the changes. The std::get further down
        // relies on the error case having returned first, and would throw otherwise.
        read = protocol::decodeScan<protocol::DiskChanges>(*answer);
    } catch (const protocol::DecodeError& e) {
        std::fprintf(stderr, "velarin: %s answered what cannot be read: %s\n", method.c_str(), e.what());
        return 4;
    }
    if (const auto* error = std::get_if<protocol::RootError>(&*read)) {
        std::fprintf(stderr, "velarin: '%s': %s\n", visible(error->path, session.utf8()).c_str(), error->message.c_str());
        return kIncomplete;
    }
    const protocol::DiskChanges& changes = std::get<protocol::DiskChanges>(*read);
    // A comparison that was cut short is not printed, in JSON mode either.
    if (changes.cancelled) return kInterrupted;
    if (changes.since <= 0) {
        std::fprintf(stderr, "velarin: no earlier analysis of %s to compare with%s; this one is saved for next time\n",
                     folderWords(path, session).c_str(), since > 0 ? " on or before that date" : "");
        return kIncomplete;
    }
    if (session.json()) return session.printJson(reply) ? kOk : 4;
    const Style& s = session.style();
    if (changes.changes.empty()) {
        std::printf("Nothing changed since %s.\n", localTime(changes.since).c_str());
        return kOk;
    }
    std::printf("%sSince %s:%s\n", s.bold().c_str(), localTime(changes.since).c_str(), s.reset().c_str());
    for (const protocol::DiskChange& c : changes.changes) {
        const std::int64_t change = c.after - c.before;
        const std::string& colour = change > 0 ? s.yellow() : s.cyan();
        // A size of 0 on one side marks an entry as new or gone: 0 before and 500 after is a gain
        // marked (new), 500 before and 0 after a loss marked (gone).
        const char* note = c.before == 0 ? " (new)" : c.after == 0 ? " (gone)" : "";
        std::printf("%s%s%s  %s%s%s\n", colour.c_str(), pad(signedSize(session, change), 11, true).c_str(), s.reset().c_str(),
                    session.path(c.path).c_str(), s.dim().c_str(), (std::string(note) + s.reset()).c_str());
    }
    return kOk;
}

// A day alone means its end, since hour and minute start at 23 and 59 and the second is set to 59.
// A day with 14:30 means 14:30:59, so the named day or minute is included whole.
std::optional<std::int64_t> sinceSeconds(std::string_view when) {
    if (when == "last") return 0;
    std::tm t{};
    int year = 0, month = 0, day = 0, hour = 23, minute = 59;
    char extra = 0;
    const std::string text(when);
    // The last %c catches leftovers: a day followed by one more character converts 4 fields, not
    // 3, and is no plain day. The longer form works the same way: 6 fields are wanted, and a
    // seventh means trailing text.
    const bool dayOnly = std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &extra) == 3;
    bool withTime = false;
    if (!dayOnly) {
        char sep = 0;
        withTime = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d%c", &year, &month, &day, &sep, &hour, &minute, &extra) == 6 &&
                   (sep == ' ' || sep == 'T');
    }
    if (!dayOnly && !withTime) return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = 59;
    // -1 lets mktime work out whether daylight saving is in force at that moment; 0 would shift
    // summer times by the saving.
    t.tm_isdst = -1;
    const std::time_t at = std::mktime(&t);
    // A day that does not exist (31 April) comes back as another.
    if (at == static_cast<std::time_t>(-1) || t.tm_mday != day || t.tm_mon != month - 1) return std::nullopt;
    return static_cast<std::int64_t>(at);
}

}  // namespace velarin::cli
