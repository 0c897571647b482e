/*
 * Turns what a store holds of a scan into the text to be saved. The three functions at the end
 * take the state and a format, and give an empty string when there is no result. CSV is built
 * record by record through csvRecord and csvField, so the quoting and the formula guard sit in one
 * place. JSON takes another path: the state is first put back into a protocol answer, and the
 * protocol's own encoder writes that.
 */
#include "app/core/export/exports.h"

#include <ctime>

#include "protocol/answer_json.h"

namespace velarin::app::exports {
namespace {

std::string number(std::int64_t n) { return std::to_string(n); }

// ISO 8601 in UTC, which every spreadsheet reads; empty when the time is not known.
std::string utc(std::int64_t seconds) {
    // Zero stands for an unknown time, so the first second of 1970 also gives an empty cell.
    if (seconds <= 0) return {};
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // The _r form fills the caller's own tm instead of a shared one; it gives null when the year
    // does not fit.
    if (::gmtime_r(&t, &tm) == nullptr) return {};
    // A four-digit year takes 20 characters and the terminator; even a ten-digit year needs only
    // 27 bytes.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// Writes the node before its children, so a reader of the rows meets a folder first and its
// contents one level deeper. The recursion goes as deep as the tree does.
void addNode(std::string& out, const DiskNode& node, int level) {
    // isOther is asked first: a remainder node is "other" whatever its isDir says.
    const char* kind = node.isOther ? "other" : node.isDir ? "folder" : "file";
    // The order must match the header in diskTreeCsv. The last column is the reverse of the flag:
    // incomplete gives "no" under "complete".
    out += csvRecord({node.path, node.name, kind, number(level), number(node.size), number(node.files),
                      node.incomplete ? "no" : "yes"});
    for (const DiskNode& child : node.children) addNode(out, child, level + 1);
}

}  // namespace

std::string csvField(std::string_view text) {
    // A spreadsheet takes a cell that starts like this for a formula and runs it; a file's name is
    // anybody's to choose. The apostrophe makes it text, and the spreadsheet shows it without one.
    std::string guarded;
    // The guard comes before the quoting, so both can apply: =A1,B1 becomes '=A1,B1 and is then
    // written as "'=A1,B1".
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
        guarded.reserve(text.size() + 1);
        guarded += '\'';
        guarded += text;
        // text now views guarded, which is declared outside this block so that it lives until the
        // return.
        text = guarded;
    }
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        // A quote inside is written twice: a"b comes out as "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string csvRecord(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        out += csvField(fields[i]);
    }
    out += "\r\n";
    return out;
}

std::string largeFilesCsv(const std::vector<FileItem>& files) {
    std::string out = csvRecord({"path", "name", "type", "size", "size_on_disk", "modified"});
    // The fields follow the order of the header above; a column added to one must be added to the
    // other.
    for (const FileItem& f : files)
        out += csvRecord({f.path, f.name, f.ext, number(f.size), number(f.space()), utc(f.modified)});
    return out;
}

std::string duplicatesCsv(const std::vector<DuplicateGroup>& groups) {
    std::string out = csvRecord({"group", "hash", "size", "wasted", "path", "name", "modified"});
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const DuplicateGroup& group = groups[g];
        // The group's own values are repeated on the row of each copy, so a row still makes sense
        // after sorting or filtering. A group without files leaves no row, but its number is used
        // up.
        for (const FileItem& f : group.files)
            out += csvRecord({number(static_cast<std::int64_t>(g + 1)), group.hash, number(group.size), number(group.wasted),
                              f.path, f.name, utc(f.modified)});
    }
    return out;
}

std::string diskTreeCsv(const DiskNode& root) {
    std::string out = csvRecord({"path", "name", "kind", "level", "size_on_disk", "files", "complete"});
    addNode(out, root, 0);
    return out;
}

protocol::LargeFiles largeFilesAnswer(const ScanState<std::vector<FileItem>>& state) {
    protocol::LargeFiles answer;
    // Without a result the items stay empty, while the counters and the cancelled flag are still
    // carried over.
    if (state.result) answer.items = *state.result;
    answer.scanned = state.notes.scanned;
    answer.matched = state.notes.matched;
    answer.hiddenSkipped = state.notes.hiddenSkipped;
    answer.unreadable = state.notes.unreadable;
    answer.cancelled = state.cancelled;
    return answer;
}

protocol::Duplicates duplicatesAnswer(const ScanState<std::vector<DuplicateGroup>>& state) {
    protocol::Duplicates answer;
    // The groups are copied first because the sum below runs over the answer's own list.
    if (state.result) answer.groups = *state.result;
    // The waste of the groups that are left, as the host adds it up.
    for (const DuplicateGroup& group : answer.groups) answer.wasted += group.wasted;
    answer.scanned = state.notes.scanned;
    answer.unreadable = state.notes.unreadable;
    answer.cancelled = state.cancelled;
    return answer;
}

protocol::DiskUsage diskUsageAnswer(const ScanState<DiskNode>& state) {
    protocol::DiskUsage answer;
    if (state.result) answer.root = *state.result;
    answer.scanned = state.notes.scanned;
    answer.unreadable = state.notes.unreadable;
    answer.cancelled = state.cancelled;
    return answer;
}

std::string largeFiles(const ScanState<std::vector<FileItem>>& state, Format format) {
    // This check must come before the dereferences below. A scan that found nothing still has a
    // result, and so gives a CSV header or a JSON answer instead of an empty text.
    if (!state.result) return {};
    return format == Format::csv ? largeFilesCsv(*state.result) : protocol::answerJson(protocol::encode(largeFilesAnswer(state)));
}

std::string duplicates(const ScanState<std::vector<DuplicateGroup>>& state, Format format) {
    if (!state.result) return {};
    return format == Format::csv ? duplicatesCsv(*state.result) : protocol::answerJson(protocol::encode(duplicatesAnswer(state)));
}

std::string diskTree(const ScanState<DiskNode>& state, Format format) {
    if (!state.result) return {};
    return format == Format::csv ? diskTreeCsv(*state.result) : protocol::answerJson(protocol::encode(diskUsageAnswer(state)));
}

}  // namespace velarin::app::exports
