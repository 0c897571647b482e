/*
 * Checks, with fixed text in and exact values out, how desktop entries are parsed, localized,
 * matched to a desktop and rewritten as hidden, and how the names and listings of package tools
 * are accepted or dropped. Most tests pass string literals straight to the function under test;
 * the file-reading one needs a Sandbox, and the locale one sets LC_ALL around each look-up. The
 * only data tests share is a constant entry text, so they depend on no order.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "host/platform/desktop_entry.h"
#include "host/system/linux_applications.h"
#include "host/system/linux_packages.h"
#include "host/system/linux_startup_items.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/sandbox.h"
#include "tests/fixtures/scoped_env.h"

using namespace velarin;
using platform::KeyFile;
using platform::kDesktopEntry;
using velarin::testing::Sandbox;
using velarin::testing::ScopedEnv;
using velarin::testing::write;

namespace {

// Backslashes are doubled for C++, so the parser sees `\s`, `\t`, `\;` and `\\`. The second plain
// Name must stay below the first, since the test tells them apart by order.
const std::string kEntry =
    "# comment before the group\n"
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Text Editor\n"
    "Name[fa]=ویرایشگر\n"
    "Name[fa_IR]=ویرایشگر متن\n"
    "Name[sr@latin]=Uređivač\n"
    "Name=Second Name Ignored\n"
    "Comment = spaced\\sout\\ttab \n"
    "NoDisplay=true\n"
    "Hidden=maybe\n"
    "Categories=Utility;Text\\;Editor;;Dev\\\\Tools;\n"
    "Bad=\xff\xfe\n"
    "\n"
    "[Desktop Action New]\n"
    "Name=New Window\n";

TEST(DesktopEntries, ParseValuesAsTheFormatSays) {
    std::optional<KeyFile> e = KeyFile::parse(kEntry);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->string(kDesktopEntry, "Name"), "Text Editor") << "the first of two equal keys wins";
    // Blanks around the equals sign and at the line's end are dropped before escapes are decoded;
    // a space written as `\s` survives.
    EXPECT_EQ(e->string(kDesktopEntry, "Comment"), "spaced out\ttab");
    EXPECT_EQ(e->boolean(kDesktopEntry, "NoDisplay"), true);
    EXPECT_EQ(e->boolean(kDesktopEntry, "Hidden"), std::nullopt) << "not a boolean";
    // Only an unescaped semicolon separates: `Text\;Editor` stays one item, `;;` adds no empty
    // item, and neither does the closing semicolon.
    EXPECT_EQ(e->list(kDesktopEntry, "Categories"), (std::vector<std::string>{"Utility", "Text;Editor", "Dev\\Tools"}));
    EXPECT_EQ(e->string(kDesktopEntry, "Bad"), std::nullopt) << "a value that is not UTF-8 is dropped";
    EXPECT_EQ(e->string("Desktop Action New", "Name"), "New Window") << "other groups keep their own keys";

    struct Case {
        std::string locale;
        std::string name;
    };
    // fa_IR has a key of its own; fa_AF has none and falls back to fa; sr_RS.UTF-8@latin loses
    // encoding and country but keeps its modifier, reaching sr@latin. The last three match no key
    // and get the plain Name.
    const std::vector<Case> cases = {
        {"fa_IR.UTF-8", "ویرایشگر متن"}, {"fa_AF.UTF-8", "ویرایشگر"}, {"sr_RS.UTF-8@latin", "Uređivač"},
        {"de_DE.UTF-8", "Text Editor"},  {"C.UTF-8", "Text Editor"},  {"POSIX", "Text Editor"},
    };
    for (const Case& c : cases) {
        // Must be set before messageLocales() runs in the same pass, so that each row is looked up
        // under its own locale.
        ScopedEnv env{{"LC_ALL", c.locale}};
        EXPECT_EQ(e->localized(kDesktopEntry, "Name", platform::messageLocales()), c.name) << c.locale;
    }
}

TEST(DesktopEntries, MalformedTextIsRefusedWhole) {
    // One fault per text. The first has a sound group after the stray key, which shows that later
    // good lines do not rescue a bad one.
    const std::vector<std::string> malformed = {
        "Name=before any group\n[Desktop Entry]\nName=x\n",
        "[Desktop Entry]\nName=x\na line without an equals sign\n",
        "[Desktop Entry\nName=x\n",
        "[Desktop Entry]\nNa me=x\n",
        "[Desktop Entry]\nName[fa=x\n",
        "[Desktop Entry]\n=value without key\n",
    };
    for (const std::string& text : malformed) EXPECT_FALSE(KeyFile::parse(text)) << text;
    // Sound text without the wanted group still parses, so callers have to ask hasGroup()
    // themselves.
    EXPECT_FALSE(KeyFile::parse("[Other]\nName=x\n")->hasGroup(kDesktopEntry));
}

// Desktop entries are anyone's files: a FIFO, a link or a huge file in an entry's place is never read.
TEST(DesktopEntries, OnlySmallRegularFilesAreRead) {
    Sandbox box;
    write(box.path("ok.desktop"), "[Desktop Entry]\nName=x\n");
    // Opening a FIFO to read normally blocks until a writer comes, so a reader that did not guard
    // against it would hang here.
    ASSERT_EQ(::mkfifo(box.path("fifo.desktop").c_str(), 0644), 0);
    // The target is the entry that reads well, so the refusal can only come from the link itself.
    box.symlink(box.path("ok.desktop"), "link.desktop");
    // 1,048,577 bytes, one more than 1 MiB.
    box.file("huge.desktop", (1 << 20) + 1, true);
    EXPECT_TRUE(KeyFile::readFile(box.path("ok.desktop")));
    for (const char* name : {"fifo.desktop", "link.desktop", "huge.desktop", "missing.desktop"})
        EXPECT_FALSE(KeyFile::readFile(box.path(name))) << name;
}

TEST(DesktopEntries, ShownOnlyWhereTheySayAndHiddenCopies) {
    struct Case {
        std::string keys;
        std::vector<std::string> desktops;
        bool shown;
    };
    // One match among several desktops is enough for OnlyShowIn. With no desktop known, OnlyShowIn
    // hides the entry, while an entry with neither key is shown.
    const std::vector<Case> cases = {
        {"", {}, true},
        {"OnlyShowIn=GNOME;KDE;\n", {"ubuntu", "GNOME"}, true},
        {"OnlyShowIn=KDE;\n", {"GNOME"}, false},
        {"OnlyShowIn=KDE;\n", {}, false},
        {"NotShowIn=GNOME;\n", {"GNOME"}, false},
        {"NotShowIn=GNOME;\n", {"XFCE"}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::shownIn(*KeyFile::parse("[Desktop Entry]\n" + c.keys), c.desktops), c.shown) << c.keys;

    const std::string text = "# c\n[Desktop Entry]\nName=x\nHidden=false\nExec=y\n[Desktop Action A]\nHidden=false\n";
    // The new line goes right under the group header and the old Hidden line goes away, leaving
    // one. The action group's own Hidden is untouched.
    EXPECT_EQ(platform::withHidden(text, true),
              "# c\n[Desktop Entry]\nHidden=true\nName=x\nExec=y\n[Desktop Action A]\nHidden=false\n");
    EXPECT_EQ(platform::withHidden("[Other]\nName=x\n", true), std::nullopt);
}

TEST(PackageTools, NamesThatReachACommandAreChecked) {
    for (const char* good : {"xterm", "g++", "libc6:amd64", "python3.11", "0ad"})
        EXPECT_TRUE(system::isDebianPackageName(good)) << good;
    // A leading dash would be taken for an option by a command; a colon needs a lowercase
    // architecture after it.
    for (const char* bad : {"", "x", "-rf", "Xterm", "a b", "a;rm", "a'b", "a:", "a:AMD", "../x", "a\nb"})
        EXPECT_FALSE(system::isDebianPackageName(bad)) << bad;
    for (const char* good : {"notes", "my-app2"}) EXPECT_TRUE(system::isSnapName(good)) << good;
    for (const char* bad : {"-x", "x-", "Notes", "a_b", "12", "a/b"}) EXPECT_FALSE(system::isSnapName(bad)) << bad;
    for (const char* good : {"org.example.Paint", "io.x_y.App-2"}) EXPECT_TRUE(system::isFlatpakId(good)) << good;
    // An id needs three dotted parts or more, none empty, and a last part that does not start with
    // a digit.
    for (const char* bad : {"org.example", "org..x", "org.example.2x", "org.example.a/b", "org.example.a b"})
        EXPECT_FALSE(system::isFlatpakId(bad)) << bad;
    // systemd writes a dash inside an escaped name as `\x2d`, so the backslash has to be allowed.
    for (const char* good : {"cron.service", "getty@.service", "gpg-agent.socket", "a\\x2db.timer"})
        EXPECT_TRUE(system::isUnitName(good)) << good;
    for (const char* bad : {"cron", "-cron.service", ".service", "a b.service", "a;b.service", "a/b.service"})
        EXPECT_FALSE(system::isUnitName(bad)) << bad;
}

TEST(PackageTools, ReadWhatThePackageToolsPrint) {
    // Sizes come in KiB: 245 becomes 250,880 bytes, and an empty size 0. The architecture is cut
    // from the key. Lines with too few fields or a refused name are skipped without losing the
    // others.
    EXPECT_EQ(system::parseDpkgStatus("vim-common\t2:9.0-2\t245\timportant\tinstalled\tno\tno\n"
                                      "libc6:amd64\t2.36\t12000\trequired\tinstalled\tno\tyes\n"
                                      "bash\t5.2\t7000\toptional\tinstalled\tyes\tno\n"
                                      "gone\t1\t\toptional\tconfig-files\tno\tno\n"
                                      "old\t1\t1\toptional\tinstalled\n"
                                      "short line\n-bad\t1\t1\toptional\tinstalled\tno\tno\n"),
              (std::map<std::string, system::DebPackage>{
                  {"bash", {"5.2", 7000 * 1024, "optional", "installed", true, false}},
                  {"gone", {"1", 0, "optional", "config-files"}},
                  {"libc6", {"2.36", 12000 * 1024, "required", "installed", false, true}},
                  {"vim-common", {"2:9.0-2", 245 * 1024, "important", "installed"}}}));
    // The path itself may hold a colon and a space, so the line cannot be cut at the last such
    // pair. Two architectures of one package give one owner.
    EXPECT_EQ(system::parseDpkgSearch("xterm: /usr/share/applications/debian-xterm.desktop\n"
                                      "libfoo:amd64, libfoo:i386: /usr/share/applications/a: b.desktop\n"
                                      "diversion by x from: /usr/share/applications/d.desktop\n"),
              (std::map<std::string, std::string>{{"/usr/share/applications/a: b.desktop", "libfoo"},
                                                  {"/usr/share/applications/debian-xterm.desktop", "xterm"}}));
    // The installation is part of the key, so the same app installed for the system and for the
    // user keeps both entries.
    EXPECT_EQ(system::parseFlatpakList("org.example.Paint\t3.0\tsystem\norg.example.Paint\t3.1\tuser\nbad\t1\tsystem\n"),
              (std::map<std::string, system::FlatpakApp>{{"system/org.example.Paint", {"3.0", "system"}},
                                                         {"user/org.example.Paint", {"3.1", "user"}}}));
    EXPECT_EQ(system::parseSnapList("Name  Version  Rev  Tracking  Publisher  Notes\n"
                                    "core  16-2.61  16928  latest/stable  canonical**  core\nnotes  2.5  42  -  me  -\n"),
              (std::map<std::string, system::SnapApp>{{"core", {"16-2.61", "16928"}}, {"notes", {"2.5", "42"}}}));
    EXPECT_EQ(system::parseUnitFiles("cron.service   enabled enabled\nold.service disabled\n\n"),
              (std::vector<system::UnitFile>{{"cron.service", "enabled", "enabled"}, {"old.service", "disabled", ""}}));
}

TEST(PackageTools, NamesFromFileNamesAndCommandLines) {
    struct Case {
        std::string file;
        system::AppImageName parsed;
    };
    // For Super-Tool-v3-beta-aarch64, extension and architecture go first, v3 starts the version,
    // beta joins it, and the dash left in the name becomes a space. A version with nothing before
    // it, as in 1.0, is the name.
    const std::vector<Case> cases = {
        {"Obsidian-1.4.16.AppImage", {"Obsidian", "1.4.16"}},
        {"Editor-2.1-x86_64.AppImage", {"Editor", "2.1"}},
        {"kdenlive_v23.08.1_x86_64.appimage", {"kdenlive", "23.08.1"}},
        {"Super-Tool-v3-beta-aarch64.AppImage", {"Super Tool", "3-beta"}},
        {"plain", {"plain", ""}},
        {"1.0.AppImage", {"1.0", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(system::parseAppImageName(c.file), c.parsed) << c.file;

    EXPECT_EQ(system::execProgram("/usr/bin/app --flag %U"), "/usr/bin/app");
    EXPECT_EQ(system::execProgram("  \"/opt/My App/run\" -x"), "/opt/My App/run");
    EXPECT_EQ(system::execProgram(""), "");
}

}  // namespace
