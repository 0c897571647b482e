/*
 * Runs the commands that look through the disk by way of the host: junk, large files, duplicates
 * and usage. Each opens a session, asks the host, prints the answer as a listing or as JSON, and
 * says on standard error what could not be read. Junk and duplicates can go on to act: they
 * collect paths from the answer, ask for consent, and send those paths back together with the
 * items as scanned, so that the host can check them again. The exit statuses of the steps are
 * merged by rank, with an interruption above the rest. An interrupted scan is shown but not acted
 * on.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>

#include "host/cli/commands.h"
#include "host/cli/session.h"
#include "host/cli/usage.h"
#include "protocol/keep_rules.h"
#include "protocol/methods.h"

namespace velarin::cli {
namespace {

namespace request = protocol::request;

// Maps the category ids of the host to the words printed. An id without an entry is no error:
// printJunk falls back to the id itself, so a category added to the host shows under its raw name
// until it gets a title here.
const std::map<std::string, std::string, std::less<>>& categoryTitles() {
    static const std::map<std::string, std::string, std::less<>> kTitles = {
        {"userCache", "User caches"},     {"userLogs", "Logs"},
        {"systemCache", "System caches"}, {"temp", "Temporary files"},
        {"trash", "Trash"},               {"developer", "Developer caches"},
        {"browsers", "Browser caches"},   {"crashReports", "Crash reports"},
        {"savedState", "Saved app state"}, {"mail", "Mail attachments"},
        {"iosBackups", "Device backups"}, {"localization", "Language files"},
    };
    return kTitles;
}

// True when a file's space on disk is far from its length (a sparse file, or a compressed one).
bool onDiskDiffers(std::int64_t size, std::int64_t onDisk) { return onDisk < size / 2 || onDisk > size * 2 + 65536; }

// A time of 0 or less is printed as a dash, not as a day around 1970.
std::string date(std::int64_t seconds) {
    if (seconds <= 0) return "-";
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// Deletes `paths` through the host, prints what was freed and what was not, and answers the exit status.
int deleteAndReport(Session& session, const std::vector<std::string>& paths, bool toTrash, bool allowAdmin,
                    const std::vector<std::string>& exclude, std::vector<protocol::CopyGroup> groups = {},
                    std::vector<protocol::ScannedItem> junk = {}, std::vector<protocol::ScannedFolders> folders = {}) {
    // What the scan left out is held when deleting too, beside the stored exclusions the host reads.
    const request::DeleteItems call{paths, toTrash, allowAdmin, std::move(groups), std::move(junk), {}, exclude, std::move(folders)};
    if (session.interrupted()) {
        // Ctrl+C came between the answer and the deletion: nothing is started.
        std::fputs("velarin: interrupted; nothing was deleted\n", stderr);
        return kInterrupted;
    }
    const std::string method(call.method);
    std::optional<wire::Bytes> reply = session.call(method, call.encode());
    int status = kOk;
    std::optional<protocol::DeleteAnswer> answer = answerAs<protocol::DeleteAnswer>(method, reply, status);
    if (!answer) return status;
    const std::string& error = answer->error;
    const bool cancelled = answer->cancelled;
    // Cancellation is tested first, so a cancelled deletion gives 130 even when items failed too.
    // An error text alone is enough for kSomeFailed, with no path in the failed list.
    const int outcome = cancelled ? kInterrupted : answer->failed.empty() && error.empty() ? kOk : kSomeFailed;
    // JSON mode prints the reply and leaves out the words below, but the status still tells a
    // script whether items were left behind.
    if (session.json()) {
        session.printJson(reply);
        return outcome;
    }
    const Style& s = session.style();
    const std::vector<std::string>& failedList = answer->failed;
    std::printf("%sFreed %s%s", s.green().c_str(), session.size(answer->freed).c_str(), s.reset().c_str());
    if (answer->inTrashBytes > 0) std::printf(" (%s still in the Trash)", session.size(answer->inTrashBytes).c_str());
    std::printf(".\n");
    const std::vector<std::string>& notReached = answer->notReached;
    if (cancelled) {
        // Items already gone count as removed: they are not there any more, as asked.
        const auto total = static_cast<std::int64_t>(paths.size());
        // What is left is the sum of three lists: failed, not reached, and moved to the Trash but
        // still there. With 10 paths, 2 failed, 3 not reached and 1 in the Trash, 6 are left and 4
        // count as removed. The max with 0 keeps the removed count from going negative should the
        // lists add up to more than the paths sent.
        const auto left = static_cast<std::int64_t>(failedList.size() + notReached.size() + answer->inTrash.size());
        std::printf("%sCancelled: %s removed, %s not.%s\n", s.yellow().c_str(), formatCount(std::max<std::int64_t>(0, total - left)).c_str(),
                    formatCount(left).c_str(), s.reset().c_str());
        if (!notReached.empty()) {
            std::printf("Left as they were (%zu):\n", notReached.size());
            for (const std::string& f : notReached) std::printf("  %s\n", session.path(f).c_str());
        }
    }
    if (!failedList.empty()) {
        std::printf("%sNot deleted (%zu):%s\n", s.red().c_str(), failedList.size(), s.reset().c_str());
        for (const std::string& f : failedList) std::printf("  %s\n", session.path(f).c_str());
    }
    if (!error.empty()) {
        // Standard output is buffered and standard error is not, so without the flush the error
        // could appear above the listing it belongs to.
        std::fflush(stdout);
        // The error may hold several lines, and each gets its own "velarin:" prefix. The start
        // moves past the newline, or past the end of the text after the last line, which ends the
        // loop; a newline at the very end therefore adds no empty line.
        for (std::size_t start = 0; start < error.size();) {
            std::size_t end = error.find('\n', start);
            if (end == std::string::npos) end = error.size();
            std::fprintf(stderr, "velarin: %s\n", error.substr(start, end - start).c_str());
            start = end + 1;
        }
    }
    return outcome;
}

// Deleting needs a yes: --yes, or a person answering on the terminal.
enum class Consent { given, declined, impossible, interrupted };
// The yes flag is looked at before the terminal, so scripts can delete with --yes while standard
// input is a pipe. Without it a pipe is refused, not read as an answer. The callers turn
// impossible into kUsage and declined into kOk, as a person saying no is not a failure.
Consent askConsent(Session& session, bool yes, const std::string& question, bool replacing = false) {
    if (yes) return Consent::given;
    if (!::isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "velarin: not %s without --yes: standard input is not a terminal to ask on\n",
                     replacing ? "replacing copies" : "deleting");
        return Consent::impossible;
    }
    switch (session.confirm(question)) {
        case Session::Answer::yes: return Consent::given;
        case Session::Answer::no: return Consent::declined;
        case Session::Answer::interrupted: break;
    }
    // The newline at the start leaves the line on which the question still stands.
    std::fprintf(stderr, "\nvelarin: interrupted; nothing was %s\n", replacing ? "replaced" : "deleted");
    return Consent::interrupted;
}

// Says on standard error what a scan could not look at, as du does: a root it could not walk, and the
// folders it could not read. kIncomplete when there was any, else kOk.
int reportUnread(Session& session, const protocol::RootError& root, const protocol::Unreadable& unreadable) {
    std::fflush(stdout);
    // A root that could not be walked ends the report here: no folders below it were looked at, so
    // the list of unreadable ones has nothing to add.
    if (!root.error.empty()) {
        std::fprintf(stderr, "velarin: '%s': %s\n", visible(root.path, session.utf8()).c_str(), root.message.c_str());
        return kIncomplete;
    }
    if (unreadable.count == 0) return kOk;
    for (const protocol::UnreadableFolder& folder : unreadable.paths)
        std::fprintf(stderr, "velarin: cannot read '%s': %s\n", visible(folder.path, session.utf8()).c_str(),
                     folder.error.c_str());
    // The host's count can be larger than its list of names. With a count of 12 and 5 paths, five
    // folders are named, then the total of 12 is given with a note that the first ones are named.
    std::fprintf(stderr, "velarin: %s could not be read%s\n", counted(unreadable.count, "folder", "folders").c_str(),
                 unreadable.count > static_cast<std::int64_t>(unreadable.paths.size()) ? " (the first ones are named above)" : "");
    return kIncomplete;
}

// What every scan's answer says beside what it found.
struct ScanTrouble {
    protocol::Unreadable unreadable;
    // Names the one key to be read, so any scan's answer can be decoded as this type whatever else
    // it holds. The answer is read a second time as a RootError to get the other half of the
    // report.
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v(protocol::key::unreadable, s.unreadable);
    }
};

// Takes the trouble out of an undecoded answer for the callers that keep the raw value. When
// either part cannot be decoded, the status of that failure is returned, so a malformed answer
// does not pass for a scan without trouble.
int reportUnread(Session& session, const wire::Value& answer) {
    int status = kOk;
    const std::string method = "scan";
    std::optional<protocol::RootError> root = readAnswer<protocol::RootError>(method, answer, status);
    std::optional<ScanTrouble> trouble = readAnswer<ScanTrouble>(method, answer, status);
    if (!root || !trouble) return status;
    return reportUnread(session, *root, trouble->unreadable);
}

// The answer of a scan, printed (or given as JSON), and what could not be read said after it.
int finishScan(Session& session, const std::string& method, const std::optional<wire::Bytes>& reply,
               const std::function<int(const wire::Value&)>& print) {
    int unread = kOk;
    const int status = session.finish(method, reply, [&](const wire::Value& answer) {
        // An answer with an error has no findings to print, so only the report is made. Otherwise
        // the listing comes first and the trouble after it, and a failure to print outranks
        // kIncomplete.
        if (!text(answer, "error").empty()) return reportUnread(session, answer);
        const int printed = print(answer);
        unread = reportUnread(session, answer);
        return printed != kOk ? printed : unread;
    });
    if (status == kOk && session.json()) {
        // The answer is printed as it came; the trouble is still said, and the status tells it.
        int ignored = kOk;
        // The reply was already judged by finish, so the status of this second decoding is
        // dropped; only the report on unread folders counts here.
        if (std::optional<wire::Value> answer = answerOf(method, reply, ignored)) return reportUnread(session, *answer);
    }
    return status;
}

// The scan's arguments with the exclusions the command was given, when there are any.
wire::Map withExclusions(wire::Map arguments, const Common& common) {
    // With no exclusions the key is left out altogether, so no empty list is sent.
    if (common.exclude.empty()) return arguments;
    wire::List patterns;
    for (const std::string& p : common.exclude) patterns.emplace_back(p);
    arguments.emplace(std::string(protocol::key::exclude), std::move(patterns));
    return arguments;
}

// ", 3 excluded" when the user's exclusions left something out.
std::string excludedNote(std::int64_t excluded) {
    return excluded > 0 ? ", " + formatCount(excluded) + " excluded" : "";
}

// An empty set of marked categories gives the plain listing; otherwise the marked ones carry "to
// clean" beside their id. Categories without items are skipped, while the total line is taken from
// the answer and not added up from the rows.
int printJunk(Session& session, const protocol::ScanJunkAnswer& answer, const std::set<std::string>& marked) {
    const Style& s = session.style();
    std::printf("%s%-22s %8s %11s%s\n", s.bold().c_str(), "Category", "Items", "Size", s.reset().c_str());
    for (const protocol::JunkCategory& category : answer.categories) {
        const std::size_t items = category.items.size();
        if (items == 0) continue;
        auto title = categoryTitles().find(category.id);
        const std::string name = title != categoryTitles().end() ? title->second : category.id;
        std::printf("%s %s %s  %s%s%s\n", pad(name, 22).c_str(), pad(formatCount(static_cast<std::int64_t>(items)), 8, true).c_str(),
                    pad(session.size(category.size), 11, true).c_str(), s.dim().c_str(),
                    (marked.contains(category.id) ? "(" + category.id + ", to clean)" : category.id).c_str(), s.reset().c_str());
    }
    std::printf("%s%s %s %s%s\n", s.bold().c_str(), pad("Total", 22).c_str(), pad(formatCount(answer.count), 8, true).c_str(),
                pad(session.size(answer.total), 11, true).c_str(), s.reset().c_str());
    if (answer.excluded > 0)
        std::printf("%s(%s left out by your exclusions)%s\n", s.dim().c_str(), counted(answer.excluded, "item", "items").c_str(),
                    s.reset().c_str());
    // Flushed so that the warnings on standard error come after the table when both go to one
    // terminal.
    std::fflush(stdout);
    // Places the scan left out on purpose, and why.
    for (const std::string& warning : answer.warnings) std::fprintf(stderr, "velarin: %s\n", warning.c_str());
    return kOk;
}

// The worse of two exit statuses: an interruption, then a reply that was no answer, then a scan that
// could not read everything.
int worse(int a, int b) {
    // The numbers of the statuses do not follow their weight, so they are ranked: 130 is 3, 0 is
    // 0, 1 is 1, and others such as 2 and 4 are 2. worse(1, 4) and worse(4, 1) both give 4, and
    // worse(4, 130) gives 130. On a tie the first one stays.
    auto rank = [](int status) { return status == kInterrupted ? 3 : status == kOk ? 0 : status == kIncomplete ? 1 : 2; };
    return rank(b) > rank(a) ? b : a;
}

// One scan of every folder in `roots` (none: the home folder). A folder that cannot be walked is said and
// left out, and the others are scanned: the host checks every folder before it walks any, so that costs
// no second walk. The answer of the last call (a root error when no folder could be walked), or nothing
// for a reply that is no answer; `status` takes what went wrong.
std::optional<wire::Value> scanRoots(Session& session, const std::string& method, const wire::Map& arguments,
                                     std::vector<std::string> roots, std::optional<wire::Bytes>& reply, int& status) {
    // Each further turn has one root fewer, and a call with fewer than two roots returns whatever
    // it got, so the loop ends. With roots A, B and C where B and then C cannot be walked, the
    // calls ask for A B C, then A C, then A.
    for (;;) {
        wire::Map asked = arguments;
        // One folder goes under the single root key and several under the list key. With no folder
        // neither key is sent, and the host takes the home folder.
        if (roots.size() == 1) asked.emplace(std::string(protocol::key::root), roots.front());
        if (roots.size() > 1) {
            wire::List list;
            for (const std::string& r : roots) list.emplace_back(r);
            asked.emplace(std::string(protocol::key::roots), std::move(list));
        }
        reply = session.call(method, wire::Value(std::move(asked)));
        // Kept apart from the caller's status, which may already hold kIncomplete from a root
        // dropped in an earlier turn; worse then merges the two.
        int replyStatus = kOk;
        std::optional<wire::Value> answer = answerOf(method, reply, replyStatus);
        if (!answer) {
            status = worse(status, replyStatus);
            return std::nullopt;
        }
        // The failed root is found by comparing its path with the strings that were sent. A path
        // that matches none of them cannot be taken out, so the answer is handed back as it is;
        // asking again would repeat the same call without end.
        const auto failed = std::find(roots.begin(), roots.end(), text(*answer, "path"));
        if (text(*answer, "error").empty() || roots.size() < 2 || failed == roots.end() || session.interrupted())
            return answer;
        // In JSON mode the reply about a dropped root is printed too, so the output holds one
        // answer for each call made. The last one is left for the caller to print.
        if (session.json()) session.printJson(reply);
        status = worse(status, reportUnread(session, *answer));
        roots.erase(failed);
    }
}

// Replaces `paths` by links to the kept copy of their groups through the host, prints what was linked and
// what was not, and answers the exit status.
int linkAndReport(Session& session, const std::vector<std::string>& paths, const std::string& kind,
                  const std::vector<protocol::CopyGroup>& groups, const std::vector<std::string>& exclude,
                  const std::vector<protocol::ScannedFolders>& folders = {}) {
    // Looked at before the request is built, since Ctrl+C may have come while the question stood
    // or just after it was answered. Past this point the host decides how far it got, and its
    // answer says so.
    if (session.interrupted()) {
        std::fputs("velarin: interrupted; nothing was replaced\n", stderr);
        return kInterrupted;
    }
    // What the scan left out is held when replacing too, beside the stored exclusions the host reads.
    const protocol::request::LinkCopies request{paths, kind, groups, exclude, folders};
    const std::string method(request.method);
    std::optional<wire::Bytes> reply = session.call(method, request.encode());
    int status = kOk;
    std::optional<protocol::LinkAnswer> answer = answerAs<protocol::LinkAnswer>(method, reply, status);
    if (!answer) return status;
    const protocol::LinkAnswer& out = *answer;
    // The same order as for a deletion: cancelled first, then failures or an error text, then
    // success.
    const int outcome = out.cancelled ? kInterrupted : out.failed.empty() && out.error.empty() ? kOk : kSomeFailed;
    if (session.json()) {
        session.printJson(reply);
        return outcome;
    }
    const Style& s = session.style();
    if (!out.linked.empty()) {
        std::printf("%s (%zu):\n", kind == "hard" ? "Now hard links to the copy kept" : "Now reflinks of the copy kept",
                    out.linked.size());
        for (const std::string& p : out.linked) std::printf("  %s\n", session.path(p).c_str());
    }
    // Printed even when nothing was linked, as "by linking 0 copies", so the outcome is stated
    // before the lists of what was left.
    std::printf("%sGave back %s%s by linking %s.\n", s.green().c_str(), session.size(out.freed).c_str(), s.reset().c_str(),
                counted(static_cast<std::int64_t>(out.linked.size()), "copy", "copies").c_str());
    if (out.cancelled && !out.notReached.empty()) {
        std::printf("%sCancelled; left as they were (%zu):%s\n", s.yellow().c_str(), out.notReached.size(), s.reset().c_str());
        for (const std::string& p : out.notReached) std::printf("  %s\n", session.path(p).c_str());
    }
    if (!out.failed.empty()) {
        std::printf("%sNot replaced, left as they were (%zu):%s\n", s.red().c_str(), out.failed.size(), s.reset().c_str());
        for (const std::string& p : out.failed) std::printf("  %s\n", session.path(p).c_str());
    }
    if (!out.error.empty()) {
        std::fflush(stdout);
        // Split into lines as in deleteAndReport, so that each line of a longer error carries the
        // prefix.
        for (std::size_t start = 0; start < out.error.size();) {
            std::size_t end = out.error.find('\n', start);
            if (end == std::string::npos) end = out.error.size();
            std::fprintf(stderr, "velarin: %s\n", out.error.substr(start, end - start).c_str());
            start = end + 1;
        }
    }
    return outcome;
}

// One folder measured and drawn as a tree, down to `depth` levels.
int usageOf(Session& session, const std::optional<std::string>& path, std::int64_t depth) {
    // A missing path leaves the field of the request at its default, which stands for the home
    // folder. The exclusions come from the session, so they are the same for each folder measured
    // in one run.
    request::AnalyzeDisk call;
    call.depth = depth;
    if (path) call.path = *path;
    call.exclude = session.common().exclude;
    const std::string method(call.method);
    std::optional<wire::Bytes> reply = session.call(method, call.encode());
    // finishScan deals with a root error and with the unread folders, so the function given to it
    // handles only a usable answer. Should that answer not decode, the status set by readAnswer is
    // returned and no tree is drawn.
    return finishScan(session, method, reply, [&](const wire::Value& answer) {
        int status = kOk;
        const std::optional<protocol::DiskUsage> usage = readAnswer<protocol::DiskUsage>(method, answer, status);
        if (!usage) return status;
        printUsageTree(session, *usage);
        return kOk;
    });
}

}  // namespace

// Percentages and bars are shares of the root's size, not of the parent's, so lines at different
// depths can be compared with each other. The cached command draws its tree through here as well.
void printUsageTree(Session& session, const protocol::DiskUsage& usage) {
    const protocol::DiskNode& root = usage.root;
    const Style& s = session.style();
    const std::int64_t total = root.size;
    constexpr int kBar = 20;
    const char* const blocks[] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
    auto bar = [&](std::int64_t size) {
        const double share = total > 0 ? static_cast<double>(size) / static_cast<double>(total) : 0.0;
        // The bar is 20 cells wide and is counted in eighths of a cell, rounded to the nearest. A
        // share of 0.26 gives 41.6, so 42 eighths: 5 full blocks and the piece for 2 eighths.
        // Without UTF-8 the same 42 is rounded to whole cells, (42 + 4) / 8, which is 5 signs.
        const int eighths = static_cast<int>(share * kBar * 8 + 0.5);
        std::string out;
        if (session.utf8()) {
            for (int i = 0; i < eighths / 8; ++i) out += "█";
            out += blocks[eighths % 8];
        } else {
            out.append(static_cast<std::size_t>((eighths + 4) / 8), '#');
        }
        // Filled up to the full width, so the names after the bars start in one column.
        return pad(out, kBar);
    };
    // Held in a std::function because the lambda calls itself and needs a name to do so. It goes
    // down to whatever depth the answer has; the depth asked for was already applied by the host.
    std::function<void(const protocol::DiskNode&, int)> walk = [&](const protocol::DiskNode& node, int level) {
        const std::int64_t size = node.size;
        // An empty root has a size of 0, and the test keeps the division from being made: its
        // lines show 0%.
        const int percent = total > 0 ? static_cast<int>(std::llround(100.0 * static_cast<double>(size) / static_cast<double>(total))) : 0;
        // The root shows its path and the levels below show their names. The name of an isOther
        // node is printed as plain text and not put through session.path, which is for paths.
        std::string name = level == 0    ? session.path(node.path)
                           : node.isOther ? visible(node.name, session.utf8())
                                          : session.path(node.name);
        if (node.isDir && level > 0) name += "/";
        if (node.incomplete) name += " " + s.yellow() + "(not all could be read)" + s.reset();
        std::printf("%s%s%s %3d%% %s%s%s %s%s\n", s.cyan().c_str(), pad(session.size(size), 10, true).c_str(),
                    s.reset().c_str(), percent, s.dim().c_str(), bar(size).c_str(), s.reset().c_str(),
                    std::string(static_cast<std::size_t>(level) * 2, ' ').c_str(), name.c_str());
        for (const protocol::DiskNode& child : node.children) walk(child, level + 1);
    };
    walk(root, 0);
    std::printf("%s(%s%s)%s\n", s.dim().c_str(), counted(root.files, "file", "files").c_str(),
                excludedNote(usage.excluded).c_str(), s.reset().c_str());
}

// Trash, mail, iosBackups and localization are in the full list but not here: they are emptied
// only when named by the user. An id added here is deleted by a plain clean, with the other
// defaults.
const std::vector<std::string>& defaultJunkCategories() {
    static const std::vector<std::string> kDefault = {"userCache", "userLogs",   "systemCache", "temp",
                                                      "developer", "browsers",   "crashReports", "savedState"};
    return kDefault;
}

// The ids must be spelled as in the titles and the defaults, since they are matched as strings; a
// different spelling would lose its title or be passed over when cleaning.
const std::vector<std::string>& junkCategories() {
    static const std::vector<std::string> kAll = {"userCache",    "userLogs",   "systemCache", "temp",
                                                  "trash",        "developer",  "browsers",    "crashReports",
                                                  "savedState",   "mail",       "iosBackups",  "localization"};
    return kAll;
}

// Scans first in either mode. Without --clean the listing is the whole job. With it, the items of
// the chosen categories are gathered from that same answer, so what is asked about and deleted is
// what was just shown.
int runJunk(const JunkOptions& options) {
    Session session(options.common);
    request::ScanJunk call;
    call.exclude = options.common.exclude;
    const std::string method(call.method);
    std::optional<wire::Bytes> reply = session.call(method, call.encode());
    if (!options.clean)
        return session.finishAs<protocol::ScanJunkAnswer>(method, reply, [&](const protocol::ScanJunkAnswer& a) {
            return printJunk(session, a, {});
        });

    const std::vector<std::string>& chosen = options.categories.empty() ? defaultJunkCategories() : options.categories;
    const std::set<std::string> marked(chosen.begin(), chosen.end());
    int status = kOk;
    std::optional<protocol::ScanJunkAnswer> answer = answerAs<protocol::ScanJunkAnswer>(method, reply, status);
    if (!answer) return status;
    // A scan that was cut short gives a partial list, so it is shown with nothing marked and the
    // command stops before the question. Both signs are needed: Ctrl+C may come after the host has
    // finished its answer.
    if (session.interrupted() || answer->cancelled) {
        if (session.json()) session.printJson(reply);
        else printJunk(session, *answer, {});
        std::fputs("velarin: the scan was interrupted; nothing was deleted\n", stderr);
        return kInterrupted;
    }
    std::vector<std::string> paths;
    std::vector<protocol::ScannedItem> scanned;  // what the host checks again just before each item goes
    std::int64_t bytes = 0;
    std::int64_t needAdmin = 0;
    for (const protocol::JunkCategory& category : answer->categories) {
        if (!marked.contains(category.id)) continue;
        for (const protocol::FileItem& item : category.items) {
            // Without --admin an item only an administrator could remove would only make the clean fail.
            if (item.needsAdmin && !options.admin) {
                ++needAdmin;
                continue;
            }
            // paths and scanned grow together, one entry in each for an item, and the sum in bytes
            // covers the same items, so the size in the question leaves out those held back for an
            // administrator.
            paths.push_back(item.path);
            scanned.push_back(request::asScanned(item));
            bytes += item.size;
        }
    }
    // Under --json a clean prints two answers, the scan's here and the deletion's in
    // deleteAndReport.
    if (session.json()) session.printJson(reply);
    else printJunk(session, *answer, marked);
    if (needAdmin > 0)
        std::fprintf(stderr, "velarin: %s left out: only an administrator can remove them (--admin to include them)\n",
                     counted(needAdmin, "item", "items").c_str());
    if (paths.empty()) {
        std::printf("Nothing to clean.\n");
        return kOk;
    }
    const std::string question = "Delete " + formatCount(static_cast<std::int64_t>(paths.size())) + " items (" +
                                 session.size(bytes) + ")" + (options.trash ? " by way of the Trash" : " permanently") + "?";
    // Each way of not getting a yes leaves before anything is sent to the host. Only given goes on
    // to the deletion.
    switch (askConsent(session, options.yes, question)) {
        case Consent::impossible: return kUsage;
        case Consent::interrupted: return kInterrupted;
        case Consent::declined: std::printf("Nothing was deleted.\n"); return kOk;
        case Consent::given: break;
    }
    status = deleteAndReport(session, paths, options.trash, options.admin, options.common.exclude, {}, std::move(scanned));
    // Ctrl+C during the deletion is the status to report, even when the answer itself came back
    // complete.
    return session.interrupted() ? kInterrupted : status;
}

int runLarge(const LargeOptions& options) {
    Session session(options.common);
    // One scan of every folder: largest first over all of them, each file once.
    const std::string method = "scanLargeFiles";
    // Options are put in only when they were given, so the host's own defaults hold for the
    // others.
    wire::Map arguments = withExclusions({}, options.common);
    if (options.minSize) arguments.emplace("minSize", *options.minSize);
    if (options.hidden) arguments.emplace("hidden", true);
    // The host keeps only files of the type, before it cuts its list to the largest 400.
    if (options.type) arguments.emplace(std::string(protocol::key::type), *options.type);
    std::vector<wire::Value> answers;
    int status = kOk;
    std::optional<wire::Bytes> reply;
    // No value means the reply was no answer, and scanRoots has already put its status in place. A
    // root error can still arrive here, for a single folder or for the last one left, so the error
    // text is tested before the listing.
    if (std::optional<wire::Value> answer = scanRoots(session, method, arguments, options.paths, reply, status)) {
        if (session.json()) {
            session.printJson(reply);
            status = worse(status, reportUnread(session, *answer));
        } else if (!text(*answer, "error").empty()) {
            status = worse(status, reportUnread(session, *answer));
        } else {
            // At most one answer is kept, since all folders went into one scan. In JSON mode and
            // after an error nothing is kept, so the listing below is skipped.
            answers.push_back(std::move(*answer));
        }
    }
    if (!session.json() && !answers.empty()) {
        const Style& s = session.style();
        const wire::Value& answer = answers.front();
        const wire::List& items = list(answer, "items");  // largest first, each file once
        const std::int64_t matched = number(answer, "matched");
        const auto kept = static_cast<std::int64_t>(items.size());
        const std::int64_t scanned = number(answer, "scanned");
        const std::int64_t hidden = number(answer, "hiddenSkipped");
        const std::int64_t excluded = number(answer, "excluded");
        std::int64_t shown = 0, bytes = 0;
        for (const wire::Value& item : items) {
            // The limit is applied while printing and is not sent to the host, so JSON output is
            // not shortened by it. As the items come largest first, a limit of 10 shows the 10
            // largest, and the byte total covers just those.
            if (options.limit && shown >= *options.limit) break;
            ++shown;
            const std::int64_t size = number(item, "size");
            bytes += size;
            // A sparse file is long but takes little room: say so, or deleting it promises space it never had.
            std::string room;
            // A file of 1 GB that takes 100 MB on disk gets the note, as that is under half its
            // length. A file of 100 bytes in a 4096-byte block does not: the allowance of 65536
            // bytes keeps ordinary rounding to blocks quiet. An item without the onDisk key gets
            // no note.
            if (item.find("onDisk") != nullptr && onDiskDiffers(size, number(item, "onDisk")))
                room = " " + s.dim() + "(" + session.size(number(item, "onDisk")) + " on disk)" + s.reset();
            std::printf("%s%s%s  %s  %s%s\n", s.cyan().c_str(), pad(session.size(size), 10, true).c_str(), s.reset().c_str(),
                        date(number(item, "modified")).c_str(), session.path(text(item, "path")).c_str(), room.c_str());
        }
        // "400 of 573 files" when the host kept only the largest.
        const bool cut = !options.limit && matched > kept;
        const std::string howMany = cut ? formatCount(shown) + " of " + counted(matched, "file", "files")
                                        : counted(shown, "file", "files");
        std::string notes = counted(scanned, "file", "files") + " scanned";
        if (hidden > 0) notes += ", " + counted(hidden, "hidden folder", "hidden folders") + " skipped (--hidden to search them)";
        notes += excludedNote(excluded);
        std::printf("%s%s, %s%s %s(%s)%s\n", s.bold().c_str(), howMany.c_str(), session.size(bytes).c_str(),
                    s.reset().c_str(), s.dim().c_str(), notes.c_str(), s.reset().c_str());
        // Reported after the summary line, so the folders that could not be read end the output.
        status = worse(status, reportUnread(session, answer));
    }
    // Tested after the listing, so the files found before Ctrl+C are still shown, and the message
    // on standard error says that the list is partial.
    if (session.interrupted()) {
        std::fputs("velarin: interrupted; what is shown was found before the scan stopped\n", stderr);
        return kInterrupted;
    }
    return status;
}

std::optional<std::string> resolvedFolder(const std::string& path) {
    // With a null buffer realpath allocates the result itself, so it is copied into a string and
    // freed at once, before the returns below. It fails for a path that does not exist, which
    // gives nothing.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string out = resolved;
    std::free(resolved);
    struct stat st {};
    // The links are already resolved here, so a link to a folder passes and a link to a file is
    // refused.
    if (::stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return out;
}

// Scans, shows the groups, and when told what to keep deletes or links the other copies. The
// listing and the action use the same rule to choose copies, so the marks shown are the ones acted
// on. Folder groups and file groups are gathered apart but end in one list of paths and one
// question.
int runDupes(const DupesOptions& options) {
    Session session(options.common);
    wire::Map arguments = withExclusions({}, options.common);
    if (options.minSize) arguments.emplace("minSize", *options.minSize);
    // Sent only to turn the cache off; otherwise the key is left out.
    if (options.noCache) arguments.emplace(std::string(protocol::key::cache), false);
    const std::string method = "scanDuplicates";
    std::optional<wire::Bytes> reply;
    int status = kOk;
    std::optional<wire::Value> answer = scanRoots(session, method, arguments, options.paths, reply, status);
    const bool linking = options.link.has_value();
    const bool acting = options.keep || options.keepIn || linking;

    // The copies to delete (or replace by links) of one group, by the same rules as the window's own
    // selection; a link without a folder to keep keeps the oldest copy, most often the original.
    auto toReplace = [&options](const std::vector<protocol::FileItem>& files) {
        // A folder to keep takes the place of the age rule. The result is a list of positions in
        // the group, which the callers use to index their own vectors, so the order of the files
        // must not change in between.
        if (options.keepIn) return protocol::copiesOutside(files, *options.keepIn);
        std::vector<std::size_t> out;
        // An unset keep compares unequal to "keep-newest", so linking without a rule falls to the
        // oldest copy, as "keep-oldest" does.
        const std::size_t kept = protocol::keptCopy(files, options.keep == "keep-newest");
        for (std::size_t i = 0; i < files.size(); ++i)
            if (i != kept) out.push_back(i);
        return out;
    };
    // Decodes the answer afresh and returns the groups by value. The loop that gathers the paths
    // can therefore move the files out without changing what another call returns.
    auto groupsOf = [](const wire::Value& answer) { return protocol::decode<protocol::Duplicates>(answer).groups; };
    auto folderGroupsOf = [](const wire::Value& answer) { return protocol::decode<protocol::Duplicates>(answer).folderGroups; };
    const char* const verb = linking ? "  link    " : "  delete  ";
    auto print = [&](const wire::Value& answer) {
        const Style& s = session.style();
        // Folders alike first: their files are in no group below.
        const std::vector<protocol::FolderGroup> folderGroups = folderGroupsOf(answer);
        for (const protocol::FolderGroup& group : folderGroups) {
            std::printf("%s%zu folders alike · %s · %s wasted%s\n", s.bold().c_str(), group.paths.size(),
                        counted(group.files, "file", "files").c_str(), session.size(group.wasted).c_str(), s.reset().c_str());
            const std::vector<protocol::FileItem> folders = protocol::asCopies(group);
            // Positions are turned into flags so the copies are listed in the order of the group,
            // with the kept one wherever it stands.
            std::vector<bool> replaced(folders.size(), false);
            if (acting)
                for (std::size_t i : toReplace(folders)) replaced[i] = true;
            for (std::size_t i = 0; i < folders.size(); ++i)
                std::printf("%s%s  %s\n", !acting ? "  " : replaced[i] ? verb : "  keep    ", date(folders[i].modified).c_str(),
                            session.path(folders[i].path).c_str());
        }
        for (const protocol::DuplicateGroup& group : groupsOf(answer)) {
            // Copies made as reflinks take the room of one: said, and not counted as wasted.
            const auto sharing = static_cast<std::int64_t>(group.shares.size());
            const std::string shared = sharing == 0 ? ""
                                       : ", " + formatCount(sharing) + (sharing == 1 ? " shares its data" : " share their data");
            std::printf("%s%zu copies of %s%s%s, %s wasted\n", s.bold().c_str(), group.files.size(),
                        session.size(group.size).c_str(), shared.c_str(), s.reset().c_str(), session.size(group.wasted).c_str());
            std::vector<bool> replaced(group.files.size(), false);
            if (acting)
                for (std::size_t i : toReplace(group.files)) replaced[i] = true;
            for (std::size_t i = 0; i < group.files.size(); ++i) {
                const char* mark = !acting ? "  " : replaced[i] ? verb : "  keep    ";
                // Gives the position of the copy in this group whose data copy i shares, if there
                // is one. The bound is tested before it is used as an index, so a position outside
                // the group leaves out the note and reads nothing.
                const std::optional<std::size_t> with = group.sharesWith(i);
                const std::string note = with && *with < group.files.size()
                                             ? " " + s.dim() + "(shares its data with " + session.path(group.files[*with].path) +
                                                   ")" + s.reset()
                                             : "";
                std::printf("%s%s  %s%s\n", mark, date(group.files[i].modified).c_str(), session.path(group.files[i].path).c_str(),
                            note.c_str());
            }
        }
        const std::string alike = folderGroups.empty()
                                      ? ""
                                      : counted(static_cast<std::int64_t>(folderGroups.size()), "group of folders", "groups of folders") + ", ";
        std::printf("%s%s%s, %s wasted%s %s(%s scanned%s)%s\n", s.bold().c_str(), alike.c_str(),
                    counted(static_cast<std::int64_t>(list(answer, "groups").size()), "group", "groups").c_str(),
                    session.size(number(answer, "wasted")).c_str(), s.reset().c_str(), s.dim().c_str(),
                    counted(number(answer, "scanned"), "file", "files").c_str(),
                    excludedNote(number(answer, "excluded")).c_str(), s.reset().c_str());
        return kOk;
    };
    if (!answer) return status;
    // A plain listing goes through finishScan, which also handles JSON and unread folders. The
    // steps below are for deleting or linking and print the answer themselves, as they need it
    // afterwards.
    if (!acting) return worse(status, finishScan(session, method, reply, print));

    // A root that could not be walked: said, and nothing deleted.
    if (!text(*answer, "error").empty()) return worse(status, reportUnread(session, *answer));
    const char* const nothingDone = linking ? "nothing was replaced" : "nothing was deleted";
    // A scan cut short may not have met every copy, so its groups are shown but no copy is chosen
    // from them.
    if (session.interrupted() || flag(*answer, "cancelled")) {
        if (session.json()) session.printJson(reply);
        else print(*answer);
        std::fprintf(stderr, "velarin: the scan was interrupted; %s\n", nothingDone);
        return kInterrupted;
    }
    if (session.json()) session.printJson(reply);
    else print(*answer);
    // The groups acted on go along as scanned, so the host refuses a copy that changed since, and never
    // deletes the last copy left of a group. One pass over the groups, whatever their number.
    std::vector<std::string> paths;
    std::vector<std::vector<protocol::FileItem>> touched;
    std::vector<protocol::ScannedFolders> touchedFolders;
    std::int64_t bytes = 0;
    for (const protocol::FolderGroup& group : folderGroupsOf(*answer)) {
        // The folders are put in the form of files so that the same keep rule serves both. The
        // positions are then used on group.paths, which relies on asCopies keeping the order of
        // the paths.
        const std::vector<std::size_t> doomed = toReplace(protocol::asCopies(group));
        // A group is skipped when no folder was chosen, and also when all of them were, so at
        // least one folder of a group stays.
        if (doomed.empty() || doomed.size() >= group.paths.size()) continue;
        for (std::size_t i : doomed) paths.push_back(group.paths[i]);
        // Counted in full for each folder: 2 chosen folders of 3 GB each add 6 GB.
        bytes += group.size * static_cast<std::int64_t>(doomed.size());
        touchedFolders.push_back(protocol::request::asScanned(group));
    }
    for (protocol::DuplicateGroup& group : groupsOf(*answer)) {
        if (group.files.size() < 2) continue;
        const std::vector<std::size_t> doomed = toReplace(group.files);
        if (doomed.empty()) continue;
        // Copies that share their data give it back once, and not at all when they share it with a copy
        // that stays.
        auto dataOf = [&group](std::size_t i) { return group.sharesWith(i).value_or(i); };
        std::vector<bool> going(group.files.size(), false);
        for (std::size_t i : doomed) going[i] = true;
        std::set<std::size_t> staying, counted;
        for (std::size_t i = 0; i < group.files.size(); ++i)
            if (!going[i]) staying.insert(dataOf(i));
        // Take four files of 10 MB where 1 shares with 0, 3 shares with 2, and 0 is kept. File 1
        // adds nothing, as its data stays with 0; file 2 adds 10 MB; file 3 adds nothing, as the
        // insert finds 2 already counted. Three paths are to go, and 10 MB is promised.
        for (std::size_t i : doomed) {
            paths.push_back(group.files[i].path);
            if (!staying.contains(dataOf(i)) && counted.insert(dataOf(i)).second) bytes += group.files[i].size;
        }
        // The files are moved, not copied, so group.files must not be read after this. The whole
        // group goes along, the kept copy included, and not just the copies chosen.
        touched.push_back(std::move(group.files));
    }
    // Returns the scan's status and not kOk, so a folder that was skipped as unwalkable still
    // shows in the exit status.
    if (paths.empty()) {
        const std::string what = linking ? "Nothing to replace" : "Nothing to delete";
        if (options.keepIn)
            std::printf("%s: no group has a copy both inside and outside %s.\n", what.c_str(), session.path(*options.keepIn).c_str());
        else
            std::printf("%s.\n", what.c_str());
        return status;
    }
    // Worded from the same options as toReplace: linking without a rule says "oldest", which is
    // the copy it keeps.
    const std::string kept = options.keepIn ? "keeping the copies in " + session.path(*options.keepIn)
                                            : std::string("keeping the ") + (options.keep == "keep-newest" ? "newest" : "oldest") +
                                                  " of each group";
    const std::string count = formatCount(static_cast<std::int64_t>(paths.size()));
    const std::string question =
        linking ? "Replace " + count + " copies (" + session.size(bytes) + ") with " +
                      (*options.link == "hard" ? "hard links to" : "reflinks of") + " the copy kept, " + kept + "?"
                : "Delete " + count + " copies (" + session.size(bytes) + ")" +
                      (options.trash ? " by way of the Trash" : " permanently") + ", " + kept + "?";
    // The same mapping as for junk, with the wording changed when copies are replaced by links.
    // Nothing has been sent to the host besides scans up to here.
    switch (askConsent(session, options.yes, question, linking)) {
        case Consent::impossible: return kUsage;
        case Consent::interrupted: return kInterrupted;
        case Consent::declined: std::printf("%s.\n", linking ? "Nothing was replaced" : "Nothing was deleted"); return kOk;
        case Consent::given: break;
    }
    std::vector<protocol::CopyGroup> copies;
    // Rewrites the groups of files in the form the host takes. The folder groups were put in their
    // own form while they were gathered.
    for (const std::vector<protocol::FileItem>& files : touched) copies.push_back(protocol::request::asScanned(files));
    int done = kOk;
    if (linking) {
        done = linkAndReport(session, paths, *options.link, copies, options.common.exclude, touchedFolders);
    } else {
        // Administrator rights are not asked for here, so copies that need them are left to the
        // host to refuse and come back as not deleted. The empty braces are the junk items, of
        // which there are none.
        done = deleteAndReport(session, paths, options.trash, false, options.common.exclude, std::move(copies), {},
                               std::move(touchedFolders));
    }
    // Brings back the scan's own trouble: when one of two folders could not be walked and the
    // deletion went well, the status is 1, not 0.
    return session.interrupted() ? kInterrupted : worse(status, done);
}

// Each folder is a request of its own, all through one session, so the output is one tree or list
// after the other and not a merged one.
int runUsage(const UsageOptions& options) {
    Session session(options.common);
    // As du does: each folder measured and shown in turn, a folder that is not there said and skipped.
    std::vector<std::optional<std::string>> roots(options.paths.begin(), options.paths.end());
    // An empty entry stands for the home folder, so the loop runs once when no path was given.
    if (roots.empty()) roots.emplace_back();
    int status = kOk;
    for (const std::optional<std::string>& root : roots) {
        // The saved analysis wins when both options are set. The test on since asks whether a
        // value is there, not whether it differs from 0, so "last", which is stored as 0, still
        // leads to the comparison.
        const int one = options.cached       ? usageCached(session, root, options.depth)
                        : options.since      ? usageSince(session, root, options.depth, *options.since)
                                             : usageOf(session, root, options.depth);
        status = worse(status, one);
        // Only an interruption ends the loop. After other trouble the next folder is still
        // measured, and the worst status so far is kept for the end.
        if (status == kInterrupted) break;
    }
    return status;
}

}  // namespace velarin::cli
