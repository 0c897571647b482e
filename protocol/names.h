/*
 * Fixes the texts that go over the channel as compile-time constants, so the code that writes a
 * map and the code that reads it share one spelling. A request type such as ScanJunk takes its
 * `method` from here, and the `fields` functions of the records pair the keys with their members.
 * The nested namespaces let one word play two parts: `junk` and `apps` are each both a task name
 * and a map key.
 */
#pragma once

#include <string_view>

// Every method and map key of the channel, spelled once.
namespace velarin::protocol {

namespace method {
// Main thread.
inline constexpr std::string_view cancel = "cancel";
inline constexpr std::string_view homeDir = "homeDir";
inline constexpr std::string_view revealPath = "revealPath";
inline constexpr std::string_view openPath = "openPath";
inline constexpr std::string_view pickFolder = "pickFolder";
// Info queue.
inline constexpr std::string_view systemInfo = "systemInfo";
inline constexpr std::string_view memoryInfo = "memoryInfo";
inline constexpr std::string_view optimizeMemory = "optimizeMemory";
inline constexpr std::string_view listStartupItems = "listStartupItems";
inline constexpr std::string_view setStartupItem = "setStartupItem";
inline constexpr std::string_view removeStartupItem = "removeStartupItem";
// Belongs to InfoRequest although it concerns disk analysis: it is answered from the store, so it
// need not wait behind a scan on the work queue.
inline constexpr std::string_view savedDiskUsage = "savedDiskUsage";
// Work queue.
inline constexpr std::string_view scanJunk = "scanJunk";
inline constexpr std::string_view scanLargeFiles = "scanLargeFiles";
inline constexpr std::string_view scanDuplicates = "scanDuplicates";
inline constexpr std::string_view listApps = "listApps";
inline constexpr std::string_view appLeftovers = "appLeftovers";
inline constexpr std::string_view uninstallApp = "uninstallApp";
inline constexpr std::string_view analyzeDisk = "analyzeDisk";
inline constexpr std::string_view deleteItems = "deleteItems";
inline constexpr std::string_view linkCopies = "linkCopies";
inline constexpr std::string_view emptyTrash = "emptyTrash";
inline constexpr std::string_view sizeOf = "sizeOf";
inline constexpr std::string_view diskChanges = "diskChanges";
inline constexpr std::string_view forgetRemembered = "forgetRemembered";
}  // namespace method

// The channels.
inline constexpr std::string_view kMethodChannel = "velarin/native";
inline constexpr std::string_view kEventChannel = "velarin/events";

// The task names progress is reported under and `cancel` stops by.
namespace task {
inline constexpr std::string_view junk = "junk";
inline constexpr std::string_view large = "large";
inline constexpr std::string_view dupes = "dupes";
inline constexpr std::string_view disk = "disk";
inline constexpr std::string_view apps = "apps";
// `delete` is a reserved word in C++, so the constant's name has to differ from the text it holds.
inline constexpr std::string_view deletion = "delete";
inline constexpr std::string_view link = "link";  // copies replaced by links
inline constexpr std::string_view memory = "memory";  // the memory release, on the info queue
}  // namespace task

namespace key {
// `#name` turns the identifier into its own text: VELARIN_KEY(minSize) defines `minSize` holding
// "minSize". Renaming a key here therefore changes what is sent, not just the C++ name. The
// closing semicolon comes from the place of use.
#define VELARIN_KEY(name) inline constexpr std::string_view name = #name
// Arguments.
VELARIN_KEY(root);
VELARIN_KEY(roots);
VELARIN_KEY(minSize);
VELARIN_KEY(hidden);
VELARIN_KEY(exclude);
VELARIN_KEY(type);
VELARIN_KEY(depth);
VELARIN_KEY(paths);
VELARIN_KEY(toTrash);
VELARIN_KEY(allowAdmin);
VELARIN_KEY(groups);
VELARIN_KEY(junk);
VELARIN_KEY(seen);
VELARIN_KEY(dropCaches);
VELARIN_KEY(task);
VELARIN_KEY(cache);
// Shared by arguments and answers.
VELARIN_KEY(path);
VELARIN_KEY(name);
VELARIN_KEY(id);
VELARIN_KEY(kind);
VELARIN_KEY(enabled);
VELARIN_KEY(bundleId);
VELARIN_KEY(size);
// In a FileItem this counts whole seconds, while `modifiedNs` counts nanoseconds: without an
// identity, modifiedPrecise turns 5 into 5,000,000,000.
VELARIN_KEY(modified);
VELARIN_KEY(device);
VELARIN_KEY(inode);
VELARIN_KEY(changedNs);
VELARIN_KEY(folderGroups);
VELARIN_KEY(states);
VELARIN_KEY(checkedNs);
VELARIN_KEY(modifiedNs);
// Answers.
VELARIN_KEY(count);
VELARIN_KEY(bytes);
// decodeScan takes a non-empty text under this key as a scan that failed at its root, so a scan's
// findings must not use the key at their top level.
VELARIN_KEY(error);
VELARIN_KEY(message);
VELARIN_KEY(ext);
VELARIN_KEY(onDisk);
VELARIN_KEY(isDir);
VELARIN_KEY(weak);
VELARIN_KEY(needsAdmin);
VELARIN_KEY(items);
VELARIN_KEY(categories);
VELARIN_KEY(total);
VELARIN_KEY(warnings);
VELARIN_KEY(unreadable);
VELARIN_KEY(cancelled);
VELARIN_KEY(scanned);
VELARIN_KEY(matched);
VELARIN_KEY(hiddenSkipped);
VELARIN_KEY(excluded);
VELARIN_KEY(packageOnly);
VELARIN_KEY(removeCommand);
VELARIN_KEY(wasted);
VELARIN_KEY(shares);
VELARIN_KEY(copy);
// Counts only when it is at least 0 and below `copy`: sharesWith passes over a pair such as copy 1
// with 1.
VELARIN_KEY(with);
VELARIN_KEY(hash);
// Holds a list of items in a DuplicateGroup, but a number in a FolderGroup or a DiskNode.
VELARIN_KEY(files);
VELARIN_KEY(isOther);
VELARIN_KEY(children);
VELARIN_KEY(incomplete);
VELARIN_KEY(apps);
VELARIN_KEY(version);
VELARIN_KEY(isApple);
VELARIN_KEY(icon);
VELARIN_KEY(freed);
VELARIN_KEY(failed);
VELARIN_KEY(ok);
VELARIN_KEY(inTrash);
VELARIN_KEY(inTrashBytes);
// Tied to a `keys` bit in a DeleteAnswer, the same one as `cancelled`, but listed unconditionally
// in a LinkAnswer.
VELARIN_KEY(notReached);
VELARIN_KEY(linked);
VELARIN_KEY(adminRemoved);
VELARIN_KEY(adminRefused);
VELARIN_KEY(editable);
VELARIN_KEY(switchable);
VELARIN_KEY(runAtLoad);
VELARIN_KEY(output);
VELARIN_KEY(os);
VELARIN_KEY(osVersion);
VELARIN_KEY(host);
VELARIN_KEY(user);
VELARIN_KEY(cpu);
VELARIN_KEY(arch);
VELARIN_KEY(cores);
VELARIN_KEY(memTotal);
VELARIN_KEY(memUsed);
VELARIN_KEY(uptime);
VELARIN_KEY(disks);
VELARIN_KEY(home);
VELARIN_KEY(free);
VELARIN_KEY(used);
VELARIN_KEY(isSystem);
VELARIN_KEY(isRemovable);
VELARIN_KEY(cached);
VELARIN_KEY(wired);
VELARIN_KEY(compressed);
VELARIN_KEY(pressure);
VELARIN_KEY(topProcesses);
VELARIN_KEY(release);
VELARIN_KEY(pid);
VELARIN_KEY(mem);
VELARIN_KEY(before);
VELARIN_KEY(after);
VELARIN_KEY(cacheDropped);
VELARIN_KEY(needsConsent);
VELARIN_KEY(analysed);
VELARIN_KEY(since);
VELARIN_KEY(changes);
#undef VELARIN_KEY
}  // namespace key

}  // namespace velarin::protocol
