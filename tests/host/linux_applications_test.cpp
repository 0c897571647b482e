/*
 * Tests how the Linux host lists applications, finds their leftovers and uninstalls them. A test
 * lays out packages, desktop entries, icons and home folders in a temporary machine, calls
 * listApps, appLeftovers or uninstallApp, and compares the encoded wire value. Side effects are
 * read from the package database file m.dpkg and the command log m.log, both of which belong to
 * one machine, so steps within a test can build on earlier ones. One test instead installs
 * packages made for it into the real dpkg database, and skips itself without root or the tools.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QImage>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "host/system/applications.h"
#include "tests/fixtures/disk_usage.h"
#include "tests/fixtures/linux_machine.h"
#include "tests/fixtures/recording_context.h"
#include "tests/fixtures/values.h"

using namespace velarin;
using velarin::testing::at;
using velarin::testing::column;
using velarin::testing::LinuxMachine;
using velarin::testing::listAt;
using velarin::testing::readFile;
using velarin::testing::RecordingContext;
using velarin::testing::ScopedEnv;
using velarin::testing::write;
using wire::Value;

using velarin::testing::duBytes;
using velarin::testing::fileBlocks;

namespace {

// Returns void because ASSERT_TRUE can only be used in such a function. A failed save marks the
// test as failed and leaves this helper, but the caller carries on. QImage::save makes no folders,
// hence the first step.
void png(const std::string& path, QColor color) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
}

// The icon's PNG, decoded; its centre's colour tells which file was drawn.
QColor iconCentre(const Value& app) {
    const std::string* icon = at(app, "icon").asString();
    // A missing icon becomes empty data, which decodes to a null image of width 0 and so ends in
    // the size check below.
    QImage image = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(icon ? *icon : "")), "PNG");
    // A wrong size answers an invalid QColor, which equals no real colour. A colour comparison
    // therefore also proves that the icon was scaled to 128 by 128, whatever size its source had.
    if (image.width() != 128 || image.height() != 128) return {};
    return image.pixelColor(64, 64);
}

// One application of each kind, with their package data, icons and leftovers.
struct Installed : LinuxMachine {
    std::string apps = sys + "/usr/share/applications";
    std::string mine = home + "/.local/share/applications";

    // The numbers and names written here are the ones the tests expect later, so changing a size,
    // version or file name means changing the tables below too.
    Installed() {
        // Tab-separated fields: package, version, size in KiB, priority, state, then its files
        // with spaces between them. Some tests add a seventh field with a flag. The package
        // gnome-thing owns three entries, of which the listing test expects just one.
        write(dpkg, "editor\t1.2-1\t300\toptional\tinstalled\t/usr/share/applications/editor.desktop "
                    "/usr/share/applications/editor-extra.desktop\n"
                    "coretool\t9\t100\timportant\tinstalled\t/usr/share/applications/core.desktop\n"
                    "gnome-thing\t1\t50\toptional\tinstalled\t/usr/share/applications/gnome-only.desktop "
                    "/usr/share/applications/kde-only.desktop /usr/share/applications/hidden.desktop\n");
        // The Persian name stays unseen at first, because the user's copy of this entry gives
        // another name. The listing test removes that copy and switches the locale to reach it.
        entry(apps + "/editor.desktop", "Type=Application\nName=Editor\nName[fa]=ویرایشگر\nIcon=editor\nExec=editor %F\n");
        // A second entry of the package editor. The listing test expects no application of this
        // name, so the package appears once, through its main entry.
        entry(apps + "/editor-extra.desktop", "Type=Application\nName=Editor Extra\n");
        entry(apps + "/core.desktop", "Type=Application\nName=Core\n");
        // This entry and the next differ in the desktop they ask for. The expected names hold
        // Tweaks but not K, so the listing has to honour OnlyShowIn.
        entry(apps + "/gnome-only.desktop", "Type=Application\nName=Tweaks\nOnlyShowIn=GNOME;\n");
        entry(apps + "/kde-only.desktop", "Type=Application\nName=K\nOnlyShowIn=KDE;\n");
        entry(apps + "/hidden.desktop", "Type=Application\nName=Handler\nNoDisplay=true\n");
        entry(apps + "/link.desktop", "Type=Link\nName=Web\nURL=https://example.com\n");
        entry(apps + "/shadowed.desktop", "Type=Application\nName=Shadowed\n");
        // No package record names this file. It is listed all the same, but uninstalling it must
        // fail because there is no package to remove.
        entry(sys + "/usr/local/share/applications/handmade.desktop", "Type=Application\nName=Handmade\n");
        // The user's copies: one renames the editor, one hides an application, one is the user's own.
        entry(mine + "/editor.desktop", "Type=Application\nName=My Editor\nIcon=editor\n");
        // Same file name as the system's entry, so it takes that entry's place, and Hidden=true
        // then makes the application count as absent.
        entry(mine + "/shadowed.desktop", "Type=Application\nName=Shadowed\nHidden=true\n");
        entry(mine + "/mine.desktop", "Type=Application\nName=Mine\nIcon=mine-app\n");
        // The last line has no equals sign, which makes the entry malformed. The FIFO made next
        // would block an ordinary open for reading until a writer came, so a listing that opened
        // it blindly would hang here.
        write(mine + "/broken.desktop", "[Desktop Entry]\nType=Application\nName=Broken\nnot a key line\n");
        ::mkfifo((mine + "/fifo.desktop").c_str(), 0644);

        // Icons: the editor's an SVG of hicolor, the user's own a PNG of the user's theme.
        write(sys + "/usr/share/icons/hicolor/index.theme",
              "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps,scalable/apps\n\n[48x48/apps]\nSize=48\n\n"
              "[scalable/apps]\nSize=128\nMinSize=8\nMaxSize=512\nType=Scalable\n");
        // The wrong answer for the editor's icon: blue in the result would mean that the fixed 48
        // px file was chosen over the scalable one, which covers 8 to 512 px and is filled red.
        png(sys + "/usr/share/icons/hicolor/48x48/apps/editor.png", Qt::blue);
        write(sys + "/usr/share/icons/hicolor/scalable/apps/editor.svg",
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\"><rect width=\"48\" height=\"48\" "
              "fill=\"#ff0000\"/></svg>");
        // Selects the theme Mine. It has no icon called editor, so that one must be found through
        // Inherits=hicolor, while mine-app is found in Mine itself.
        write(home + "/.config/gtk-3.0/settings.ini", "[Settings]\ngtk-icon-theme-name=Mine\n");
        write(home + "/.local/share/icons/Mine/index.theme",
              "[Icon Theme]\nName=Mine\nInherits=hicolor\nDirectories=64x64/apps\n\n[64x64/apps]\nSize=64\nType=Fixed\n");
        // The theme holds this size only, 64 px, so the picture must be enlarged to pass
        // iconCentre's check for 128 px.
        png(home + "/.local/share/icons/Mine/64x64/apps/real-mine.png", Qt::green);
        // The link's target is relative to the link's own folder. The desktop entry asks for
        // mine-app, so the icon is reached only by following the link.
        box.symlink("real-mine.png", "home/.local/share/icons/Mine/64x64/apps/mine-app.png");

        entry(sys + "/var/lib/flatpak/exports/share/applications/org.example.Paint.desktop",
              "Type=Application\nName=Paint\nX-Flatpak=org.example.Paint\n");
        // No package record gives a size for this application, so the listing has to measure what
        // lies under its folder. The test compares with the blocks allocated on disk, not with
        // these 1000 bytes.
        box.file("sys/var/lib/flatpak/app/org.example.Paint/x86_64/stable/active/files/bin/paint", 1000);
        // Tab-separated: application ID, version and installation. The version 3.0 expected for
        // Paint stands nowhere else, and the installation, system, returns as --system in the
        // command that removes it.
        write(box.path("flatpak.list"), "org.example.Paint\t3.0\tsystem\n");

        // The icon is an absolute path as the running system would see it. The file itself is
        // written under sys, so the listing must put the system root in front before opening it.
        entry(sys + "/var/lib/snapd/desktop/applications/notes_notes.desktop",
              "Type=Application\nName=Notes\nX-SnapInstanceName=notes\nIcon=/snap/notes/42/meta/gui/icon.png\n");
        png(sys + "/snap/notes/42/meta/gui/icon.png", Qt::yellow);
        // The revision 42 ties together this file's name, the icon's path and the row in
        // snap.list. Its 5000 bytes are the size expected for Notes, both in the listing and as
        // the space freed.
        box.file("sys/var/lib/snapd/snaps/notes_42.snap", 5000);
        write(box.path("snap.list"), "Name Version Rev Tracking Publisher Notes\nnotes 2.5 42 latest/stable me -\n");

        // Name and version come from the file name: Tool-1.0-x86_64.AppImage is listed as Tool,
        // version 1.0, while the whole file name serves as its bundleId.
        box.file("home/Applications/Tool-1.0-x86_64.AppImage", 2000);
        // An AppImage without the suffix, known only by its content: the ELF header carries the
        // mark AI and 2 from byte 8 on. The literal is split after \x7f because E is a hex digit
        // and would join the escape. The length 11 is given because the text holds a zero byte,
        // where a plain conversion would stop. 11 + 2989 makes the 3000 bytes expected later.
        write(home + "/.local/bin/marked", std::string("\x7f" "ELF\2\1\1\0AI\2", 11) + std::string(2989, 'x'));
        write(home + "/.local/bin/script", "#!/bin/sh\necho not an application\n");
        // Points to the AppImage above. The listing must not show Tool through it, and an
        // uninstall that names the link is refused.
        box.symlink(home + "/Applications/Tool-1.0-x86_64.AppImage", "home/Applications/Link.AppImage");
    }
};

// Checks which applications are listed, then the data of each one in the table, the order, the
// icons, and last the name in another locale. The locale part comes at the end because it deletes
// one of the user's entries.
TEST(LinuxApplications, ListsEachKindOnceWithItsPackageData) {
    Installed m;
    RecordingContext context;
    Value r = velarin::protocol::encode(system::listApps(context));
    // Refers into r, which therefore has to stay alive and unchanged while apps is used.
    const wire::List& apps = listAt(r, "apps");
    // The map sorts by bytes, capitals first, so marked comes after Tweaks in the expected names.
    // The order of the answer itself is checked separately below.
    std::map<std::string, Value> byName;
    for (const Value& app : apps) byName[*at(app, "name").asString()] = app;
    std::vector<std::string> names;
    for (const auto& [name, app] : byName) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Core", "Handmade", "Mine", "My Editor", "Notes", "Paint", "Tool",
                                               "Tweaks", "marked"}))
        << "hidden, shadowed, other desktops' and broken entries, links, FIFOs and scripts are not applications";

    struct Expected {
        std::string name, path, bundleId, version;
        std::int64_t size;
        bool isApple;
    };
    // Sizes come from different places: packages give KiB, so 300 becomes 307200 bytes; the snap,
    // the AppImages and the user's own entry give a file's size. My Editor takes its name from the
    // user's copy, yet its path is the system's entry. Core is marked isApple with a package of
    // priority important; Tweaks is marked although its package is optional, its entry being meant
    // for GNOME alone.
    const std::vector<Expected> expected = {
        {"My Editor", m.apps + "/editor.desktop", "editor", "1.2-1", 300 * 1024, false},
        {"Core", m.apps + "/core.desktop", "core", "9", 100 * 1024, true},
        {"Tweaks", m.apps + "/gnome-only.desktop", "gnome-only", "1", 50 * 1024, true},
        {"Notes", m.sys + "/snap/notes", "notes", "2.5", 5000, false},
        {"marked", m.home + "/.local/bin/marked", "marked", "", 3000, false},
        {"Tool", m.home + "/Applications/Tool-1.0-x86_64.AppImage", "Tool-1.0-x86_64.AppImage", "1.0", 2000, false},
        // Measured on disk: its files' allocated blocks.
        {"Paint", m.sys + "/var/lib/flatpak/app/org.example.Paint", "org.example.Paint", "3.0",
         fileBlocks(m.sys + "/var/lib/flatpak/app/org.example.Paint"), false},
        {"Mine", m.mine + "/mine.desktop", "mine", "", static_cast<std::int64_t>(std::filesystem::file_size(m.mine + "/mine.desktop")), false},
    };
    for (const Expected& e : expected) {
        const Value& app = byName[e.name];
        EXPECT_EQ(at(app, "path"), Value(e.path)) << e.name;
        EXPECT_EQ(at(app, "bundleId"), Value(e.bundleId)) << e.name;
        EXPECT_EQ(at(app, "version"), Value(e.version)) << e.name;
        EXPECT_EQ(at(app, "size"), Value(e.size)) << e.name;
        EXPECT_EQ(at(app, "isApple"), Value(e.isApple)) << e.name;
    }
    // Starts at 1 to compare each entry with the one before it. Equal sizes are allowed in either
    // order.
    for (std::size_t i = 1; i < apps.size(); ++i)
        EXPECT_GE(*at(apps[i - 1], "size").asInt(), *at(apps[i], "size").asInt()) << "largest first";

    EXPECT_EQ(iconCentre(byName["My Editor"]), QColor(Qt::red)) << "hicolor's scalable SVG, the nearest to 128 px";
    EXPECT_EQ(iconCentre(byName["Mine"]), QColor(Qt::green)) << "the user's theme, through its link";
    EXPECT_EQ(iconCentre(byName["Notes"]), QColor(Qt::yellow)) << "an absolute path, inside the system root";
    // An application without an icon still has the field, holding an empty string.
    EXPECT_EQ(at(byName["Tool"], "icon"), Value(""));

    // Stays set until the test ends, so it must come after the checks that expect the untranslated
    // names.
    ScopedEnv persian{{"LC_ALL", "fa_IR.UTF-8"}};
    // The user's copy has no Persian name and hides the system's entry, so it has to go before the
    // translated name can show.
    std::filesystem::remove(m.mine + "/editor.desktop");
    std::vector<std::string> listed = column(listAt(velarin::protocol::encode(system::listApps(context)), "apps"), "name");
    // The editor is first because its 307200 bytes are the largest size in this machine; Core
    // follows with 102400.
    EXPECT_EQ(listed.front(), "ویرایشگر") << "the name in the user's language";
}

// Runs the leftover search for several IDs and names over one home folder full of near misses. The
// search deletes nothing, so the cases share the machine and do not depend on their order.
TEST(LinuxApplications, LeftoversAreTheApplicationsOwnAndNoOneElses) {
    LinuxMachine m;
    // Every name becomes a folder with a 10-byte file x in it, even those that look like files,
    // such as notes.conf and gimp.log.
    for (const char* rel : {".config/org.example.Paint", ".config/paint", ".var/app/org.example.Paint",
                            ".var/app/org.example.Paint.Devel", ".config/autostart/org.example.Paint.desktop",
                            "snap/notes", "snap/notes-extra", ".config/notes.conf", ".cache/Notes", ".local/state/notes",
                            ".local/share/fonts", ".config/Files", ".local/share/applications", ".cache/vlc",
                            "snap/vlc", ".config/gimp", ".config/GIMP-2.10", ".cache/gimp.log",
                            ".config/org.example.Paint.Devel", ".cache/org.example.Paint.Devel.log", ".config/Code",
                            ".config/Code - OSS", ".cache/code.log", ".cache/Code Helper"})
        m.box.file("home/" + std::string(rel) + "/x", 10);
    struct Case {
        std::string id, name;
        std::vector<std::string> found;  // "~/…", sorted; a trailing "?" marks a weak match
    };
    // A folder named by the full ID is a strong match, as is one that differs in case or adds an
    // ending like .conf or .log. The last part of a dotted ID is weak: org.example.Paint finds
    // paint with a question mark. Longer names belong to others, so notes does not take
    // notes-extra, nor code take Code Helper or Code - OSS. General folders such as fonts give
    // nothing, and neither do an empty ID and name.
    const std::vector<Case> cases = {
        {"org.example.Paint", "Paint Studio",
         {"~/.config/autostart/org.example.Paint.desktop", "~/.config/org.example.Paint", "~/.config/paint?",
          "~/.var/app/org.example.Paint"}},
        {"notes", "Notes", {"~/.cache/Notes", "~/.config/notes.conf", "~/.local/state/notes", "~/snap/notes"}},
        {"fonts", "Fonts", {}},
        {"org.gnome.Nautilus", "Files", {}},
        {"vlc", "VLC", {"~/snap/vlc"}},
        {"gimp", "GNU Image Manipulation Program", {"~/.cache/gimp.log", "~/.config/gimp"}},
        {"code", "Code", {"~/.cache/code.log", "~/.config/Code"}},
        {"code-oss", "Code - OSS", {"~/.config/Code - OSS"}},
        {"", "", {}},
    };
    RecordingContext context;
    for (const Case& c : cases) {
        std::vector<std::string> found;
        // Kept in a variable so that it lives through the loop; a temporary inside the range
        // expression could be gone before the first pass.
        const Value leftovers = velarin::protocol::encode(system::appLeftovers(c.id, c.name, context));
        for (const Value& item : listAt(leftovers, "items"))
            found.push_back(*at(item, "name").asString() + (at(item, "weak") == Value(true) ? "?" : ""));
        // The order of the answer is not under test. The expected lists must be written in byte
        // order, where ~/.config comes before ~/snap.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.found) << c.id;
    }
}

// Data that another installed application or another package also uses (a mail and calendar store
// kept by a data server) is at most a weak match: listed, never chosen for removal.
TEST(LinuxApplications, SharedDataIsOnlyAWeakLeftover) {
    LinuxMachine m;
    const std::string apps = m.sys + "/usr/share/applications";
    // Both evolution packages own /usr/share/evolution, and the data server also has
    // /usr/lib/evolution. That overlap is what turns a home folder called evolution into a weak
    // match.
    write(m.dpkg, "evolution\t3\t100\toptional\tinstalled\t/usr/share/applications/org.example.Evolution.desktop "
                  "/usr/share/evolution\n"
                  "evolution-data-server\t3\t100\toptional\tinstalled\t/usr/lib/evolution /usr/share/evolution\n"
                  "tasks\t1\t10\toptional\tinstalled\t/usr/share/applications/org.example.Tasks.desktop\n");
    m.entry(apps + "/org.example.Evolution.desktop", "Type=Application\nName=Evolution\n");
    // NoDisplay keeps this entry out of the menus, yet the application is installed, so its name
    // must still count when another one called Planner looks for leftovers.
    m.entry(apps + "/org.example.Tasks.desktop", "Type=Application\nName=Planner\nNoDisplay=true\n");
    for (const char* rel : {".local/share/evolution", ".cache/evolution", ".config/org.example.Evolution",
                            ".config/planner", ".config/org.example.Tasks", ".var/app/org.example.Planner"})
        m.box.file("home/" + std::string(rel) + "/x", 10);
    struct Case {
        std::string id, name;
        std::vector<std::string> found;  // "~/…", sorted; a trailing "?" marks a weak match
    };
    // A folder named by the full ID stays strong even where the short name is shared. The planner
    // folder shows the difference: weak for org.example.Planner, because Tasks bears that name
    // too, but strong for Tasks, since no other installed entry is called Planner.
    const std::vector<Case> cases = {
        // The store shares its name with a folder of the data server's package.
        {"org.example.Evolution", "Evolution",
         {"~/.cache/evolution?", "~/.config/org.example.Evolution", "~/.local/share/evolution?"}},
        // Another installed application, though hidden from the menus, is called Planner too.
        {"org.example.Planner", "Planner", {"~/.config/planner?", "~/.var/app/org.example.Planner"}},
        // The other application itself: its own folders, and the one of its name.
        {"org.example.Tasks", "Planner", {"~/.config/org.example.Tasks", "~/.config/planner"}},
    };
    RecordingContext context;
    for (const Case& c : cases) {
        std::vector<std::string> found;
        const Value leftovers = velarin::protocol::encode(system::appLeftovers(c.id, c.name, context));
        for (const Value& item : listAt(leftovers, "items"))
            found.push_back(*at(item, "name").asString() + (at(item, "weak") == Value(true) ? "?" : ""));
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.found) << c.id;
    }
    // The logged path starts at /usr, without m.sys in front, because dpkg records files by their
    // place in the running system. A query with the temporary folder's path would find no owner.
    EXPECT_NE(readFile(m.log).find("dpkg-query --search -- /usr/share/applications/org.example.Evolution.desktop"),
              std::string::npos)
        << "the application's own package is known by its desktop entry";
}

bool exists(const std::string& path) {
    // lstat does not follow links, so a link counts as present even when its target is gone. That
    // matters after a removal, where a link left behind must not pass as deleted.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Every way an application is installed here is undone its own way, then its leftovers go.
TEST(LinuxUninstall, EachKindIsRemovedTheWayItWasInstalledThenItsLeftovers) {
    Installed m;
    struct Case {
        std::string app;
        std::string leftover;
        std::int64_t appBytes;
        std::string logged;  // how the application was removed; empty: deleted as a file
    };
    // A size of -1 means that the space is measured before the removal. The cases run one after
    // another on the same machine, and each removes an application that no later case needs.
    const std::vector<Case> cases = {
        {m.home + "/Applications/Tool-1.0-x86_64.AppImage", m.home + "/.config/Tool", -1, ""},
        {m.mine + "/mine.desktop", m.home + "/.cache/mine", -1, ""},
        {m.sys + "/var/lib/flatpak/app/org.example.Paint", m.home + "/.var/app/org.example.Paint", -1,
         "flatpak uninstall --system --assumeyes -- org.example.Paint\n"},
        {m.sys + "/snap/notes", m.home + "/snap/notes", 5000, "snap remove -- notes\n"},
        {m.apps + "/editor.desktop", m.home + "/.config/editor", 300 * 1024,
         "apt-get --simulate remove -- editor\n"},
    };
    for (const Case& c : cases) {
        // box.file takes a path relative to the box, so the root and the slash after it are cut
        // off: with the root /tmp/b, /tmp/b/home/.config/Tool becomes home/.config/Tool. The
        // leftover is thus a folder with a 70-byte file in it.
        m.box.file(c.leftover.substr(m.box.root().size() + 1) + "/data", 70);
        // Measured ones free their space on disk; packaged ones what their package says.
        const std::int64_t appBytes = c.appBytes >= 0 ? c.appBytes : fileBlocks(c.app);
        // Measured, like the application above, before the uninstall, as there is nothing left to
        // measure afterwards.
        const std::int64_t leftoverBytes = duBytes(c.leftover);
        // A new context for each case, so that the last event checked below belongs to this
        // removal and not to an earlier one.
        RecordingContext context;
        // The application comes first in the list and its leftovers follow. With false as the
        // second argument the test expects an empty inTrash and force set on the last event, so
        // the files are deleted outright.
        Value r = velarin::protocol::encode(system::uninstallApp({c.app, c.leftover}, false, context));
        // The whole map is compared, so a missing field or an additional one fails as well.
        EXPECT_EQ(r, Value(wire::Map{{"freed", appBytes + leftoverBytes},
                                     {"failed", wire::List{}},
                                     {"inTrash", wire::List{}},
                                     {"inTrashBytes", 0},
                                     {"error", ""}}))
            << c.app;
        EXPECT_FALSE(exists(c.app)) << c.app;
        EXPECT_FALSE(exists(c.leftover)) << c.leftover;
        if (!c.logged.empty()) {
            EXPECT_NE(readFile(m.log).find(c.logged), std::string::npos) << readFile(m.log);
        }
        EXPECT_TRUE(context.events.back().force);
    }
    // Root needs no password prompt: apt-get ran through the shell, its arguments quoted, and the
    // package database now says the package is gone.
    EXPECT_NE(readFile(m.log).find("apt-get remove --yes -- editor\n"), std::string::npos);
    EXPECT_EQ(readFile(m.log).find("pkexec"), std::string::npos);
    // Removing without purging keeps the package's record and changes its state from installed to
    // config-files, so the test looks for the changed line and not for its absence.
    EXPECT_NE(readFile(m.dpkg).find("editor\t1.2-1\t300\toptional\tconfig-files"), std::string::npos);
}

// Installed packages that show no application are listed too, marked, largest first among the rest, each
// with the command its removal runs; those the system needs are system ones; removed or malformed ones are
// not listed at all.
TEST(LinuxApplications, PackagesWithoutAnApplicationAreListedByName) {
    Installed m;
    // Appended to the existing records, so that applications and bare packages meet in one list.
    // Debian package names have neither capitals nor underscores and do not begin with a dash,
    // which rules out Bad_Name and --force-all; old-tool has left only its configuration.
    write(m.dpkg, readFile(m.dpkg) +
                      "libbig\t2.0\t90000\toptional\tinstalled\t/usr/lib/libbig.so\n"
                      "base-files\t12\t400\trequired\tinstalled\t/etc/debian_version\n"
                      "libc-like\t1\t800\toptional\tinstalled\t/usr/lib/libc-like.so\tprotected\n"
                      "shell-like\t1\t600\toptional\tinstalled\t/usr/bin/shell-like\tessential\n"
                      "old-tool\t1\t70\toptional\tconfig-files\t\n"
                      "Bad_Name\t1\t70\toptional\tinstalled\t\n"
                      "--force-all\t1\t70\toptional\tinstalled\t\n");
    RecordingContext context;
    Value r = velarin::protocol::encode(system::listApps(context));
    const wire::List& apps = listAt(r, "apps");
    std::map<std::string, Value> byName;
    for (const Value& app : apps) byName[*at(app, "name").asString()] = app;
    for (const char* absent : {"old-tool", "Bad_Name", "--force-all", "editor", "coretool", "gnome-thing"})
        EXPECT_FALSE(byName.contains(absent)) << absent << ": removed, malformed, or shown as its application";
    // Asked first because byName[...] would quietly add an empty value for a name that is not
    // there.
    ASSERT_TRUE(byName.contains("libbig"));
    const Value& big = byName["libbig"];
    // The prefix dpkg: stands in for a file path, and this same string is what uninstallApp takes
    // to remove a package that has no desktop entry.
    EXPECT_EQ(at(big, "path"), Value("dpkg:libbig"));
    EXPECT_EQ(at(big, "bundleId"), Value("libbig"));
    EXPECT_EQ(at(big, "size"), Value(std::int64_t{90000} * 1024));
    EXPECT_EQ(at(big, "packageOnly"), Value(true));
    EXPECT_EQ(at(big, "removeCommand"), Value("apt-get remove --yes -- libbig"));
    EXPECT_EQ(at(big, "isApple"), Value(false));
    // 90000 KiB are 92160000 bytes, far above the editor's 307200, so a bare package can come
    // before the applications.
    EXPECT_EQ(at(apps.front(), "name"), Value("libbig")) << "largest first";
    EXPECT_EQ(at(byName["base-files"], "isApple"), Value(true)) << "required by the system";
    EXPECT_EQ(at(byName["libc-like"], "isApple"), Value(true)) << "Protected";
    EXPECT_EQ(at(byName["shell-like"], "isApple"), Value(true)) << "Essential";
    // The applications keep their own entries, with the command that removes them, and are not package-only.
    EXPECT_EQ(at(byName["My Editor"], "removeCommand"), Value("apt-get remove --yes -- editor"));
    EXPECT_EQ(at(byName["My Editor"], "packageOnly"), Value(false));
    EXPECT_EQ(at(byName["Notes"], "removeCommand"), Value("snap remove -- notes"));
    EXPECT_EQ(at(byName["Mine"], "removeCommand"), Value("")) << "a file is deleted, nothing runs";
}

// A package listed by name is removed by the same guarded removal; a name that is not a package's name
// never reaches a command, whatever it holds.
TEST(LinuxUninstall, APackageListedByNameIsRemovedAndAForgedNameNeverRuns) {
    Installed m;
    write(m.dpkg, readFile(m.dpkg) + "libbig\t2.0\t90000\toptional\tinstalled\t/usr/lib/libbig.so\n");
    m.box.file("sys/usr/lib/libbig.so", 10);
    // Here the leftover is the file itself, not its folder, since box.file answers the path of
    // what it made.
    const std::string leftover = m.box.file("home/.config/libbig/conf", 5);
    RecordingContext context;
    Value r = velarin::protocol::encode(system::uninstallApp({"dpkg:libbig", leftover}, false, context));
    EXPECT_EQ(at(r, "failed"), Value(wire::List{}));
    EXPECT_EQ(at(r, "error"), Value(""));
    // At least the package's declared size: the leftover's own space is added to it, and that
    // depends on the file system.
    EXPECT_GE(*at(r, "freed").asInt(), std::int64_t{90000} * 1024);
    EXPECT_FALSE(exists(leftover));
    EXPECT_NE(readFile(m.dpkg).find("libbig\t2.0\t90000\toptional\tconfig-files"), std::string::npos);
    EXPECT_NE(readFile(m.log).find("apt-get remove --yes -- libbig\n"), std::string::npos);

    // Empties the log, so that the last check of this test sees just the commands run from here on
    // and not the removal above.
    write(m.log, "");
    const std::string kept = m.box.file("home/.config/kept/conf", 5);
    // These would be read as an option, a second shell command, two arguments, no name at all, a
    // command substitution, an open quote or a path. The check has to reject the name itself,
    // before any quoting comes into play.
    for (const std::string forged : {"dpkg:--force-all", "dpkg:-y", "dpkg:x;touch /tmp/owned", "dpkg:a b", "dpkg:",
                                     "dpkg:$(id)", "dpkg:libbig'", "dpkg:../etc"}) {
        Value refused = velarin::protocol::encode(system::uninstallApp({forged, kept}, false, context));
        // The leftover is reported as failed together with the application, although nothing is
        // wrong with it: leftovers go only after their application has gone.
        EXPECT_EQ(at(refused, "failed"), Value(wire::List{forged, kept})) << forged;
        EXPECT_NE(at(refused, "error").asString()->find("not a package name"), std::string::npos) << forged;
    }
    // Gone already: said so, nothing planned.
    Value again = velarin::protocol::encode(system::uninstallApp({"dpkg:libbig", kept}, false, context));
    // The record of libbig is still in the database, but in the state config-files, and that must
    // not count as installed.
    EXPECT_EQ(at(again, "error"), Value("The package “libbig” is not installed."));
    EXPECT_TRUE(exists(kept));
    EXPECT_EQ(readFile(m.log).find("apt-get"), std::string::npos) << readFile(m.log);
}

// Whatever stops the application's removal, nothing is removed, its leftovers neither, and the answer
// says why.
TEST(LinuxUninstall, NothingIsRemovedWhenTheApplicationCannotBe) {
    Installed m;
    const std::string leftover = m.box.file("home/.config/leftover/data", 5);
    struct Case {
        std::string what;
        std::string app;
        std::string aptAlso;  // what a removal of the package would take along
        std::string error;
    };
    // The first case has a package, but its removal would reach further. The next three are files
    // in the wrong place or of the wrong kind: no owner, a folder that holds no applications, a
    // link instead of a file. The flatpak case passes on the tool's own message. The last path
    // starts like a snap's but leads out of the snap folder through its two dots.
    const std::vector<Case> cases = {
        {"other packages would go too", m.apps + "/editor.desktop", "editor-plugins libeditor",
         "Removing the package “editor” would also remove editor-plugins, libeditor; nothing was removed."},
        {"owned by no package", m.sys + "/usr/local/share/applications/handmade.desktop", "",
         "“" + m.sys + "/usr/local/share/applications/handmade.desktop” belongs to no installed package."},
        {"not an application folder", m.box.file("home/Documents/report.desktop", 3), "",
         "“" + m.home + "/Documents/report.desktop” is not an application that can be uninstalled here."},
        {"a link named like an AppImage", m.home + "/Applications/Link.AppImage", "",
         "“" + m.home + "/Applications/Link.AppImage” is not an application that can be uninstalled here."},
        {"flatpak refuses", m.home + "/.local/share/flatpak/app/org.example.Gone", "",
         "error: org.example.Gone not installed"},
        {"a fake snap name", m.sys + "/snap/../etc", "", "“" + m.sys + "/snap/../etc” is not an application that can be uninstalled here."},
    };
    for (const Case& c : cases) {
        // Tells the fake apt-get which other packages its plan should name, separated by spaces;
        // the message joins them with commas. It is set anew on each pass, so one case's packages
        // do not reach the next.
        ScopedEnv env{{"FAKE_APT_ALSO", c.aptAlso}};
        // Taken before the call because the flatpak application was never there. The check is that
        // nothing changed, not that the file exists.
        const bool appThere = exists(c.app);
        RecordingContext context;
        Value r = velarin::protocol::encode(system::uninstallApp({c.app, leftover}, false, context));
        EXPECT_EQ(at(r, "failed"), Value(wire::List{c.app, leftover})) << c.what;
        EXPECT_EQ(at(r, "freed"), Value(0)) << c.what;
        EXPECT_EQ(at(r, "error"), Value(c.error)) << c.what;
        EXPECT_EQ(exists(c.app), appThere) << c.what;
        EXPECT_TRUE(exists(leftover)) << c.what;
    }
    // The planning run is logged as apt-get --simulate remove, which does not contain this text,
    // so the search finds real removals alone.
    EXPECT_EQ(readFile(m.log).find("apt-get remove"), std::string::npos) << "apt-get only planned";
}

// What the system needs is the host's to refuse, whatever the caller sends and whichever way it names
// the package: nothing is planned, run or deleted, and the answer says why.
TEST(LinuxUninstall, PackagesTheSystemNeedsAreRefusedByTheHost) {
    Installed m;
    // One package for each reason to refuse: the flag protected, the flag essential and the
    // priority required. The fourth also has a desktop entry, to reach the same refusal by a file
    // path. The priority important is covered by coretool, which the machine already has.
    write(m.dpkg, readFile(m.dpkg) +
                      "libc-like\t1\t800\toptional\tinstalled\t/usr/lib/libc-like.so\tprotected\n"
                      "shell-like\t1\t600\toptional\tinstalled\t/usr/bin/shell-like\tessential\n"
                      "base-like\t1\t400\trequired\tinstalled\t/etc/base-like\n"
                      "sys-entry\t1\t50\toptional\tinstalled\t/usr/share/applications/sys-entry.desktop\tprotected\n");
    m.entry(m.apps + "/sys-entry.desktop", "Type=Application\nName=Settings\n");
    const std::string leftover = m.box.file("home/.config/leftover/data", 5);
    const struct {
        std::string app;
        std::string error;
    } cases[] = {
        {"dpkg:libc-like", "The package “libc-like” is marked Protected: the system needs it; nothing was removed."},
        {"dpkg:shell-like", "The package “shell-like” is marked Essential: the system needs it; nothing was removed."},
        {"dpkg:base-like", "The package “base-like” has priority “required”: the system needs it; nothing was removed."},
        {"dpkg:coretool", "The package “coretool” has priority “important”: the system needs it; nothing was removed."},
        {m.apps + "/core.desktop", "The package “coretool” has priority “important”: the system needs it; nothing was removed."},
        {m.apps + "/sys-entry.desktop", "The package “sys-entry” is marked Protected: the system needs it; nothing was removed."},
    };
    // The whole database is kept as text and compared at the end, so a change to any record would
    // show, not just one to the packages named in the cases.
    const std::string before = readFile(m.dpkg);
    for (const auto& c : cases) {
        RecordingContext context;
        Value r = velarin::protocol::encode(system::uninstallApp({c.app, leftover}, false, context));
        EXPECT_EQ(at(r, "failed"), Value(wire::List{c.app, leftover})) << c.app;
        EXPECT_EQ(at(r, "error"), Value(c.error)) << c.app;
        EXPECT_EQ(at(r, "freed"), Value(0)) << c.app;
    }
    EXPECT_TRUE(exists(leftover));
    EXPECT_EQ(readFile(m.dpkg), before);
    // Stricter than a search for apt-get remove: even the simulated run would be found, so the
    // refusal has to come from the package's record, before any planning.
    EXPECT_EQ(readFile(m.log).find("apt-get"), std::string::npos) << readFile(m.log);
}

// A removal that would change more than the one package chosen is refused, naming what else would go or
// come, before anything runs.
TEST(LinuxUninstall, ARemovalThatTakesOtherPackagesAlongIsRefused) {
    Installed m;
    write(m.dpkg, readFile(m.dpkg) + "libbig\t2.0\t90000\toptional\tinstalled\t/usr/lib/libbig.so\n");
    const struct {
        std::string also, installs, error;
    } cases[] = {
        {"big-tools big-docs", "", "Removing the package “libbig” would also remove big-tools, big-docs; nothing was removed."},
        {"", "libsmall", "Removing the package “libbig” would also install libsmall; nothing was removed."},
    };
    for (const auto& c : cases) {
        // Both variables are set on every pass, the unused one to an empty text, so each refusal
        // has a single cause.
        ScopedEnv env{{"FAKE_APT_ALSO", c.also}, {"FAKE_APT_INSTALLS", c.installs}};
        RecordingContext context;
        Value r = velarin::protocol::encode(system::uninstallApp({"dpkg:libbig"}, false, context));
        EXPECT_EQ(at(r, "error"), Value(c.error));
        EXPECT_EQ(at(r, "failed"), Value(wire::List{"dpkg:libbig"}));
    }
    // The plan must have run, since the names of the other packages come from it, while the next
    // check makes sure that the real removal did not follow.
    EXPECT_NE(readFile(m.log).find("apt-get --simulate remove -- libbig\n"), std::string::npos) << readFile(m.log);
    EXPECT_EQ(readFile(m.log).find("apt-get remove"), std::string::npos) << readFile(m.log);
}

// Removed is what dpkg says afterwards: gone from its database, or only configuration files left. Any
// other state is a failure, with the state named.
TEST(LinuxUninstall, ARemovalIsJudgedByThePackageStateAfterwards) {
    const struct {
        const char* flags;
        bool removed;
        const char* error;
    } cases[] = {
        {"", true, ""},              // configuration files kept
        {"no-conffiles", true, ""},  // nothing of it left in the database
        {"breaks", false, "The package “libbig” is half-installed after its removal; it was not removed."},
    };
    for (const auto& c : cases) {
        // A new machine for each case, because a removal changes the database and the next case
        // needs libbig installed again.
        Installed m;
        // The flag goes into the seventh field, where it decides how the fake removal ends: the
        // record kept as config-files, dropped altogether, or left half-installed.
        write(m.dpkg, readFile(m.dpkg) + "libbig\t2.0\t90000\toptional\tinstalled\t/usr/lib/libbig.so\t" + c.flags + "\n");
        const std::string leftover = m.box.file("home/.config/libbig/conf", 5);
        RecordingContext context;
        Value r = velarin::protocol::encode(system::uninstallApp({"dpkg:libbig", leftover}, false, context));
        EXPECT_EQ(at(r, "error"), Value(c.error)) << c.flags;
        if (c.removed) {
            EXPECT_EQ(at(r, "failed"), Value(wire::List{})) << c.flags;
            EXPECT_GE(*at(r, "freed").asInt(), std::int64_t{90000} * 1024) << c.flags;
        } else {
            // The half-installed state counts as a failure even though the command ran, so the
            // leftover is kept and no freed space is claimed.
            EXPECT_EQ(at(r, "failed"), Value(wire::List{"dpkg:libbig", leftover})) << c.flags;
            EXPECT_EQ(at(r, "freed"), Value(0)) << c.flags;
        }
        EXPECT_EQ(exists(leftover), !c.removed) << c.flags;
    }
}

// A package built here for the real package database: a file of its own, the control fields given, and
// a configuration file when asked. Answers the .deb's path; empty when dpkg-deb failed.
std::string dummyPackage(velarin::testing::Sandbox& box, const std::string& name, const std::string& fields, bool conffile) {
    const std::string root = box.dir("debs/" + name);
    // The fields are put in as they are, directly before Description, so each must end with a line
    // break, as in "Essential: yes\n". An empty text adds nothing.
    write(root + "/DEBIAN/control", "Package: " + name + "\nVersion: 1.0\nArchitecture: all\nMaintainer: Tests <tests@example.org>\n" +
                                        fields + "Description: a package made by Velarin's tests\n");
    write(root + "/usr/share/velarin-test/" + name, "data\n");
    if (conffile) {
        // Listing the file in conffiles, by its installed path, makes dpkg keep it on removal.
        // That is why the package built this way ends as config-files, while the others leave no
        // record.
        write(root + "/etc/velarin-test/" + name + ".conf", "setting=1\n");
        write(root + "/DEBIAN/conffiles", "/etc/velarin-test/" + name + ".conf\n");
    }
    const std::string deb = box.path("debs/" + name + ".deb");
    // --root-owner-group records root as the owner of the packed files, whoever built them. The
    // output is dropped, so the exit status is the sole sign of failure.
    const std::string command = "dpkg-deb --root-owner-group --build '" + root + "' '" + deb + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? deb : std::string();
}

// What the real package database says of a package: its status, or "absent" when it has no record.
std::string dpkgStatus(const std::string& name) {
    // The format prints just the state word, such as installed or config-files, with no line break
    // after it, so the result can be compared directly.
    const std::string command = "dpkg-query --show --showformat='${db:Status-Status}' -- '" + name + "' 2>/dev/null";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
        // pclose stands first so that the pipe is closed in any case. A failed query without
        // output means that there is no record; success without output falls through to
        // not-installed below.
        if (::pclose(p) != 0 && out.empty()) return "absent";
    }
    return out.empty() ? "not-installed" : out;
}

// The same rules on the real package tools, with packages made for the test (never one of the system's).
TEST(LinuxUninstall, DummyPackagesOnTheRealPackageDatabase) {
    // GTEST_SKIP leaves the test at once, so on a machine without root or one of the tools nothing
    // is built or installed.
    if (::geteuid() != 0) GTEST_SKIP() << "installing packages into the real database needs root";
    for (const char* tool : {"/usr/bin/dpkg", "/usr/bin/dpkg-deb", "/usr/bin/apt-get", "/usr/bin/dpkg-query"})
        if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    velarin::testing::Sandbox box;
    // Each package stands for one rule. The dependent one is there so that removing the base would
    // have to take it along, and the last two differ only in whether a configuration file stays
    // behind.
    const struct {
        const char* name;
        const char* fields;
        bool conffile;
    } packages[] = {
        {"velarin-test-essential", "Essential: yes\n", false},
        {"velarin-test-protected", "Protected: yes\n", false},
        {"velarin-test-required", "Priority: required\n", false},
        {"velarin-test-base", "", false},
        {"velarin-test-dependent", "Depends: velarin-test-base\n", false},
        {"velarin-test-plain", "", false},
        {"velarin-test-conf", "", true},
    };
    std::string names, debs;
    for (const auto& p : packages) {
        const std::string deb = dummyPackage(box, p.name, p.fields, p.conffile);
        ASSERT_FALSE(deb.empty()) << p.name;
        // Every item is quoted and begins with a space, so the lists can be put straight after the
        // -- of the commands below.
        names += std::string(" '") + p.name + "'";
        debs += " '" + deb + "'";
    }
    // Whatever happens below, none of them stays behind.
    struct Purge {
        std::string command;
        ~Purge() { [[maybe_unused]] int ignored = std::system(command.c_str()); }
    } purge{"dpkg --purge --force-remove-essential --force-remove-protected --force-depends --" + names + " >/dev/null 2>&1"};
    // All packages go in with one command, so the dependent one finds its base in the same run.
    const std::string install = "DEBIAN_FRONTEND=noninteractive dpkg --install --" + debs + " >/dev/null 2>&1";
    if (std::system(install.c_str()) != 0) GTEST_SKIP() << "the package database is busy or damaged: " << install;

    // HOME points into the box, keeping the search for user files away from the real home.
    // Declared after the purge object, it is undone before the purge runs.
    ScopedEnv env{{"HOME", box.dir("home")}, {"VELARIN_SYSROOT", ""}, {"VELARIN_PROFILE", "linux"}, {"LC_ALL", "C.UTF-8"}};
    // The base is tried while its dependent is still installed, and no case removes the dependent,
    // so that refusal does not hang on the order of the rows.
    const struct {
        const char* name;
        const char* error;  // empty: removed
        const char* statusAfter;
    } cases[] = {
        {"velarin-test-essential", "The package “velarin-test-essential” is marked Essential: the system needs it; nothing was removed.", "installed"},
        {"velarin-test-protected", "The package “velarin-test-protected” is marked Protected: the system needs it; nothing was removed.", "installed"},
        {"velarin-test-required", "The package “velarin-test-required” has priority “required”: the system needs it; nothing was removed.", "installed"},
        {"velarin-test-base", "Removing the package “velarin-test-base” would also remove velarin-test-dependent; nothing was removed.", "installed"},
        {"velarin-test-plain", "", "absent"},
        {"velarin-test-conf", "", "config-files"},
    };
    for (const auto& c : cases) {
        RecordingContext context;
        const std::string path = std::string("dpkg:") + c.name;
        Value r = velarin::protocol::encode(system::uninstallApp({path}, false, context));
        EXPECT_EQ(at(r, "error"), Value(c.error)) << c.name;
        // *c.error is the text's first character, which is zero when the text is empty. An empty
        // error therefore expects an empty failed list, any other expects the package's path in
        // it.
        EXPECT_EQ(at(r, "failed"), *c.error ? Value(wire::List{path}) : Value(wire::List{})) << c.name;
        const std::string status = dpkgStatus(c.name);
        // A package dpkg forgot entirely may still be named "not-installed" while it is remembered as available.
        if (std::string(c.statusAfter) == "absent") {
            EXPECT_TRUE(status == "absent" || status == "not-installed") << c.name << ": " << status;
        } else {
            EXPECT_EQ(status, c.statusAfter) << c.name;
        }
    }
}

// Refusing the password prompt is a failure like any other: the package stays and so do its leftovers.
TEST(LinuxUninstall, ARefusedPasswordPromptRemovesNothing) {
    // Root runs apt-get without a prompt, so the test has to give up its rights to reach pkexec,
    // and only root can switch to another user.
    if (::getuid() != 0) GTEST_SKIP() << "drops to another user, which needs root";
    Installed m;
    const std::string leftover = m.box.file("home/.config/editor/data", 5);
    ScopedEnv refuse{{"FAKE_PKEXEC_REFUSE", "1"}};
    // The callback answers with a number that tells which check failed: 1 for the failed list, 2
    // for the message, 0 when both are right.
    const std::int64_t outcome = velarin::testing::runWithEffectiveUserDropped([&] {
        RecordingContext context;
        Value r = velarin::protocol::encode(system::uninstallApp({m.apps + "/editor.desktop", leftover}, false, context));
        if (at(r, "failed") != Value(wire::List{m.apps + "/editor.desktop", leftover})) return 1;
        if (at(r, "error") != Value("The administrator password prompt was dismissed.")) return 2;
        return 0;
    });
    EXPECT_EQ(outcome, 0);
    EXPECT_TRUE(exists(leftover));
    const std::string log = readFile(m.log);
    // The whole command line is compared: pkexec starts a shell that sets the variable for
    // apt-get, and both the program's path and the package name are quoted for that shell. It is
    // logged although the prompt was refused, which proves that the request was made.
    EXPECT_NE(log.find("pkexec /bin/sh -c DEBIAN_FRONTEND=noninteractive '" + m.sys +
                       "/usr/bin/apt-get' remove --yes -- 'editor'\n"),
              std::string::npos)
        << log;
    EXPECT_NE(readFile(m.dpkg).find("editor\t1.2-1\t300\toptional\tinstalled"), std::string::npos);
}

}  // namespace
