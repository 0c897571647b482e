/*
 * Checks how raw system data is turned into the process list, the memory split, the volume list
 * and the machine summary. Most tests feed fixed text or made-up volumes to a parsing function and
 * compare exact numbers. The label test builds device links in a sandbox, and the last one queries
 * the real machine, so it can check only bounds and relations.
 */
#include <gtest/gtest.h>

#include "host/platform/machine.h"
#include "host/system/memory.h"
#include "host/system/system_info.h"
#include "tests/fixtures/sandbox.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/values.h"

using namespace velarin;
using velarin::testing::at;
using velarin::testing::column;
using wire::Value;

namespace {

TEST(ProcessList, ParsesTheListingLineByLine) {
    const std::string listing =
        "  101  2048 /Applications/My App.app/Contents/MacOS/My App\n"
        "\n"
        "202 1024\n"                     // two columns: skipped
        "\t303 512 /usr/bin/sshd  \t\n"  // spaces and tabs around the line are trimmed
        "x 10 /bin/bad\n"                // no number: skipped
        "404   256   kworker/0:1\n";     // runs of spaces between the columns
    // Only the first two columns are split off; the rest of the line is the command, and the name
    // is what follows its last slash. That keeps the space in My App and turns kworker/0:1 into
    // 0:1. Memory is listed in KiB and reported in bytes: 2048 becomes 2097152.
    wire::List list = *velarin::protocol::encode(system::parseProcessList(listing)).asList();
    EXPECT_EQ(column(list, "name"), (std::vector<std::string>{"My App", "sshd", "0:1"}));
    EXPECT_EQ(at(list[0], "pid"), Value(101));
    EXPECT_EQ(at(list[0], "mem"), Value(2048 * 1024));

    std::string many;
    // Twenty valid lines go in and twelve come out, which is the cap on the list.
    for (int i = 1; i <= 20; ++i) many += std::to_string(i) + " 1 p" + std::to_string(i) + "\n";
    EXPECT_EQ(system::parseProcessList(many).size(), 12u);
    EXPECT_TRUE(system::parseProcessList("").empty());
}

TEST(Meminfo, SplitsMemoryTheLinuxWay) {
    const char* text =
        "MemTotal:       16000 kB\nMemFree:  1000 kB\nMemAvailable:   6000 kB\nBuffers: 100 kB\nCached: 2000 kB\n"
        "Unevictable: 10 kB\nSUnreclaim: 20 kB\nKernelStack: 30 kB\nPageTables: 40 kB\nZswap: 50 kB\n";
    // Used is total less available, 16000 - 6000 = 10000, and free is the available figure, not
    // MemFree. Cached adds Buffers to Cached, 100 + 2000. Wired sums the four kernel figures, 10 +
    // 20 + 30 + 40, and compressed is Zswap.
    platform::MemoryCounters m = platform::parseMeminfo(text);
    EXPECT_TRUE(m.ok);
    EXPECT_EQ(m.total, 16000 * 1024);
    EXPECT_EQ(m.used, 10000 * 1024);
    EXPECT_EQ(m.free, 6000 * 1024);
    EXPECT_EQ(m.cached, 2100 * 1024);
    EXPECT_EQ(m.wired, 100 * 1024);
    EXPECT_EQ(m.compressed, 50 * 1024);
    EXPECT_FALSE(platform::parseMeminfo("MemTotal: 16000 kB\n").ok);  // no MemAvailable: no split
}

TEST(Volumes, FirstOfANameWinsAndTheSystemVolumeLeads) {
    std::vector<platform::Volume> volumes = {
        {"Backup", "/media/backup", 500, 100, true},
        {"Data", "/data", 300, -1, false},  // no available capacity reported
        {"disk", "/", 1000, 400, false},
        {"Backup", "/media/backup2", 700, 0, true},
        {"Empty", "/media/empty", 0, 0, false},
    };
    // The second Backup goes because its name is taken, and Empty because it has no capacity. The
    // volume at / moves to the front while the others keep their order.
    wire::List maps = *velarin::protocol::encode(system::volumeMaps(volumes)).asList();
    EXPECT_EQ(column(maps, "path"), (std::vector<std::string>{"/", "/media/backup", "/data"}));
    EXPECT_EQ(at(maps[0], "isSystem"), Value(true));
    EXPECT_EQ(at(maps[0], "used"), Value(600));
    EXPECT_EQ(at(maps[1], "isRemovable"), Value(true));
    // An unreported capacity of -1 becomes 0 free, so all 300 count as used; taking -1 literally
    // would give 301.
    EXPECT_EQ(at(maps[2], "free"), Value(0));
    EXPECT_EQ(at(maps[2], "used"), Value(300));
}

#if !defined(__APPLE__)
TEST(Volumes, NamedByTheirLabelElseTheSystemsElseTheirFolder) {
    velarin::testing::Sandbox box;
    const std::string disk = box.file("dev/vda1", 0);
    const std::string other = box.file("dev/sdb1", 0);
    // Spaces in these link names are written as \x20 and have to be decoded. The dangling link
    // resolves to no device and must not produce an entry, hence the single label expected.
    box.symlink(disk, "sys/dev/disk/by-label/Work\\x20Disk");
    box.symlink(box.path("dev/gone"), "sys/dev/disk/by-label/Dangling");
    velarin::testing::ScopedEnv env{{"VELARIN_SYSROOT", box.path("sys")}};
    const auto labels = velarin::platform::labelsByDevice();
    ASSERT_EQ(labels.size(), 1u);
    using velarin::platform::volumeName;
    EXPECT_EQ(volumeName(disk, "/", labels), "Work Disk");
    EXPECT_EQ(volumeName(box.path("sys/dev/disk/by-label/Work\\x20Disk"), "/data", labels), "Work Disk");  // a link to it
    EXPECT_EQ(volumeName(other, "/", labels), "");  // the UI names it in the user's language
    // A device without a label is named after the last folder of its mount point, and the trailing
    // slash must not make that empty.
    EXPECT_EQ(volumeName(other, "/media/usb/", labels), "usb");
    EXPECT_EQ(volumeName("overlay", "/srv/data", labels), "data");
}
#endif

TEST(SystemInfo, DescribesThisMachine) {
    Value info = velarin::protocol::encode(system::systemInfo());
    for (const char* key : {"os", "osVersion", "host", "user", "cpu", "arch", "home"})
        EXPECT_NE(at(info, key).asString(), nullptr) << key;
    EXPECT_GE(*at(info, "cores").asInt(), 1);
    EXPECT_GT(*at(info, "memTotal").asInt(), 0);
    // Both figures come from a single reply, so used can never exceed total however the load
    // changes.
    EXPECT_LE(*at(info, "memUsed").asInt(), *at(info, "memTotal").asInt());
    const wire::List& disks = *at(info, "disks").asList();
    ASSERT_FALSE(disks.empty());
    EXPECT_EQ(at(disks[0], "path"), Value("/"));

    Value memory = velarin::protocol::encode(system::memoryInfo());
    const std::int64_t pressure = *at(memory, "pressure").asInt();
    EXPECT_GE(pressure, 0);
    EXPECT_LE(pressure, 100);
    EXPECT_LE(at(memory, "topProcesses").asList()->size(), 12u);
}

}  // namespace
