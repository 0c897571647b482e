#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/records.h"
#include "wire/value.h"

namespace velarin::app {

// The records the UI holds are the channel's own answer structs (protocol/), read by their one decoder.
// Texts are byte strings as the host sent them (a path stays the exact bytes that name the file); views
// convert them for display only.

// An answer from the host whose values are not of the types the UI reads; fails the whole operation.
using RecordError = protocol::DecodeError;

using ScanProgress = protocol::ScanProgress;
using FileItem = protocol::FileItem;
using JunkCategory = protocol::JunkCategory;
using UnreadableFolder = protocol::UnreadableFolder;
using Unreadable = protocol::Unreadable;
using DuplicateGroup = protocol::DuplicateGroup;
using DiskNode = protocol::DiskNode;
using AppInfo = protocol::AppInfo;
using StartupItem = protocol::StartupItem;
using DiskInfo = protocol::DiskInfo;
using SystemInfo = protocol::SystemInfo;
using ProcInfo = protocol::ProcInfo;
using MemoryInfo = protocol::MemoryInfo;
using MemoryOptimizeResult = protocol::OptimizeMemoryAnswer;
using DeleteResult = protocol::DeleteAnswer;
using LinkResult = protocol::LinkAnswer;

// What the junk screen shows of a junk scan: only the categories with items, and the host's total.
struct JunkReport {
    std::vector<JunkCategory> categories;  // only those with items
    std::int64_t total = 0;
    bool operator==(const JunkReport&) const = default;
};

// What a scan says beside what it found: the folders it could not read, and for the large files how
// many qualified before the list was cut ("matched") and how many hidden folders it did not enter; and
// how many files it looked at, which an export of the answer says again.
struct ScanNotes {
    Unreadable unreadable;
    std::int64_t matched = 0;
    std::int64_t hiddenSkipped = 0;
    std::int64_t excluded = 0;  // entries the user's exclusions left out
    std::int64_t scanned = 0;  // regular files the scan looked at
    bool operator==(const ScanNotes&) const = default;
};

// A scan's answer: what it found, and whether the host stopped it before the end at the user's request,
// in which case `found` is only what was found until then.
template <typename Found>
struct Scanned {
    Found found;
    bool cancelled = false;
    ScanNotes notes;
    bool operator==(const Scanned&) const = default;
};

// Groups of copies as a deletion sends them back to the host: each file's path, size, modification time
// and, when the scan gave it, its identity; the host refuses a copy without one.
wire::Value scannedCopies(const std::vector<std::vector<FileItem>>& groups);

}  // namespace velarin::app
