#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/core/native/records.h"
#include "app/core/stores/scan_notifier.h"

// What the window saves of a scan: CSV for a spreadsheet, and JSON that is exactly what the command line
// prints with --json for the same answer. Both are built from what the store holds now, so what a delete
// removed is not in them. The CSV writes paths and names as the exact bytes that name the file, save the
// apostrophe before a cell a spreadsheet would run (see csvField). JSON text is Unicode and cannot hold
// other bytes: as with --json, each byte of a name that is not valid UTF-8 comes out as U+FFFD, so such a
// name is shown there, not kept.
namespace velarin::app::exports {

enum class Format { csv, json };

// One CSV field as RFC 4180 has it: as it is, or in double quotes (doubled inside) when it holds a comma,
// a double quote, a line break or a carriage return. A field that begins with =, +, -, @, a tab or a
// carriage return, which a spreadsheet would run as a formula, gets an apostrophe in front first.
std::string csvField(std::string_view text);
// One record: the fields joined by commas, ended by CRLF.
std::string csvRecord(const std::vector<std::string>& fields);

// The files found, largest first: path, name, type, size, size on disk (bytes), modified (UTC).
std::string largeFilesCsv(const std::vector<FileItem>& files);
// One record per copy: the group's number (from 1), its hash, size and waste, then the copy's path,
// name and modification time.
std::string duplicatesCsv(const std::vector<DuplicateGroup>& groups);
// One record per node of the tree, each folder before what it holds: path, name, kind ("folder",
// "file" or "other" for the smaller remainder of a folder), level (0 for the root), size on disk, files,
// whether it could be read whole.
std::string diskTreeCsv(const DiskNode& root);

// The answers as the host gave them, with what the store has changed since.
protocol::LargeFiles largeFilesAnswer(const ScanState<std::vector<FileItem>>& state);
protocol::Duplicates duplicatesAnswer(const ScanState<std::vector<DuplicateGroup>>& state);
protocol::DiskUsage diskUsageAnswer(const ScanState<DiskNode>& state);

// The text saved for `format`; empty when the state holds no result.
std::string largeFiles(const ScanState<std::vector<FileItem>>& state, Format format);
std::string duplicates(const ScanState<std::vector<DuplicateGroup>>& state, Format format);
std::string diskTree(const ScanState<DiskNode>& state, Format format);

}  // namespace velarin::app::exports
