/*
 * Turns a finished duplicate report into one encoded value. The same templated writer runs twice,
 * first into a measure and then into a builder given the measured size, so both passes must make
 * the same calls with the same data. Lists and maps state their entry count before the entries,
 * which means that adding or dropping a key also means changing the number above it. Groups own no
 * entries: they name ranges in arrays that the report holds for all groups.
 */
#include "host/scan/duplicates.h"

#include <algorithm>

#include "host/scan/scan_report.h"
#include "wire/standard_codec.h"

namespace velarin::scan {
namespace {

using wire::StandardCodec::Builder;
using wire::StandardCodec::Measure;

// {"checkedNs", "files", "hash", "modified", "paths", "size", "states", "wasted"} per group of folders alike.
template <class Out>
void writeFolderGroups(Out& out, const DuplicateReport& report) {
    // Writes the key as well as the list, and so fills one of the seven entries that writeAnswer
    // announces.
    out.key("folderGroups");
    out.beginList(report.folderGroups.size());
    for (const DuplicateReport::FolderGroup& group : report.folderGroups) {
        out.beginMap(8);
        out.key("checkedNs");
        out.integer(group.changedBeforeNs);
        out.key("files");
        out.integer(group.files);
        out.key("hash");
        out.string(hexDigest(group.digest));
        out.key("modified");
        // The lists under "modified", "paths" and "states" run in parallel: with first = 5 and
        // count = 3, position 1 in each of them describes alikeFolders[6].
        out.beginList(group.count);
        for (std::uint32_t i = group.first; i < group.first + group.count; ++i)
            out.integer(DuplicateReport::seconds(report.alikeFolders[i].newestNs));
        out.key("paths");
        out.beginList(group.count);
        for (std::uint32_t i = group.first; i < group.first + group.count; ++i) out.string(report.pathOf(report.alikeFolders[i]));
        out.key("size");
        out.integer(group.size);
        out.key("states");
        out.beginList(group.count);
        for (std::uint32_t i = group.first; i < group.first + group.count; ++i) out.string(hexDigest(report.alikeFolders[i].state));
        out.key("wasted");
        out.integer(group.wasted());
    }
}

// Writes the answer part by part, keys in the encoding's (ascending) order. Each path is put together
// in one reused buffer as it is written.
template <class Out>
void writeAnswer(Out& out, const DuplicateReport& report) {
    out.beginMap(7);
    out.key("cancelled");
    out.boolean(report.cancelled);
    out.key("excluded");
    out.integer(report.excluded);
    writeFolderGroups(out, report);
    out.key("groups");
    out.beginList(report.groups.size());
    std::string path;
    for (const DuplicateReport::Group& group : report.groups) {
        // The fifth entry is "shares", left out when no copy in the group shares data; this test
        // must agree with the one that writes the key.
        out.beginMap(group.shared > 0 ? 5 : 4);
        out.key("files");
        out.beginList(group.count);
        for (std::uint64_t i = group.first; i < group.first + group.count; ++i) {
            const DuplicateReport::Copy& copy = report.copies[i];
            const std::string_view name = report.nameOf(copy);
            // The name is appended with nothing between, so the folder text has to bring its own
            // closing separator.
            path.assign(report.folderOf(copy));
            path += name;
            out.beginMap(8);
            out.key("changedNs");
            out.integer(copy.changedNs);
            out.key("device");
            // The copy holds an index into the report's device table; the device itself is what
            // goes out.
            out.integer(report.devices[copy.device]);
            out.key("inode");
            out.integer(copy.inode);
            out.key("modified");
            out.integer(DuplicateReport::seconds(copy.modifiedNs));
            out.key("modifiedNs");
            out.integer(copy.modifiedNs);
            out.key("name");
            out.string(name);
            out.key("path");
            out.string(path);
            out.key("size");
            out.integer(group.size);
        }
        out.key("hash");
        out.string(hexDigest(group.digest));
        if (group.shared > 0) {
            out.key("shares");
            out.beginList(group.shared);
            // The binary search needs report.sharing in ascending order of copy. It lands on the
            // group's first entry, and the next group.shared entries must all belong to this
            // group.
            auto sharing = std::lower_bound(report.sharing.begin(), report.sharing.end(), group.first,
                                            [](const DuplicateReport::Sharing& s, std::uint64_t copy) { return s.copy < copy; });
            for (std::uint32_t n = 0; n < group.shared; ++n, ++sharing) {
                out.beginMap(2);
                out.key("copy");
                // Turns the report-wide index into a position in this group's "files" list: with
                // first = 10, copy 12 is written as 2. The partner goes out as stored, with
                // nothing subtracted.
                out.integer(static_cast<std::int64_t>(sharing->copy - group.first));
                out.key("with");
                out.integer(sharing->with);
            }
        }
        out.key("size");
        out.integer(group.size);
        out.key("wasted");
        out.integer(group.wasted());
    }
    out.key("scanned");
    out.integer(report.scanned);
    // The shape unreadableValue gives.
    out.key("unreadable");
    out.beginMap(2);
    out.key("count");
    // Taken from its own field, not from the length of the list of paths below.
    out.integer(report.unreadable.count);
    out.key("paths");
    out.beginList(report.unreadable.first.size());
    for (const Unreadable::Folder& f : report.unreadable.first) {
        out.beginMap(2);
        out.key("error");
        out.string(errorText(f.error));
        out.key("path");
        out.string(f.path);
    }
    out.key("wasted");
    out.integer(report.wasted);
}

}  // namespace

wire::Value duplicatesAnswer(const DuplicateReport& report) {
    Measure measure;
    writeAnswer(measure, report);
    Builder builder(measure.size());
    writeAnswer(builder, report);
    // Finishing uses up the builder, so every write must come before it.
    return std::move(builder).finish();
}

}  // namespace velarin::scan
