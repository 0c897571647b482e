/*
 * Checks how startup items are listed, switched and removed on Linux, against a throwaway machine
 * rather than the real one. Session fills the sandbox with unit tables, unit files and desktop
 * entries, and the tests then call the system functions and compare their encoded answers. After a
 * change they also look at what it left behind: the files in the sandbox, the log of commands run,
 * and a fresh listing. Since expected results depend on exactly which entries Session writes,
 * changing its data shifts the counts and positions used further down.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "host/system/startup_items.h"
#include "tests/fixtures/linux_machine.h"
#include "tests/fixtures/sandbox.h"
#include "tests/fixtures/recording_context.h"
#include "tests/fixtures/values.h"

using namespace velarin;
using velarin::testing::at;
using velarin::testing::LinuxMachine;
using velarin::testing::listAt;
using velarin::testing::readFile;
using velarin::testing::RecordingContext;
using velarin::testing::ScopedEnv;
using velarin::testing::write;
using wire::Value;

namespace {

// Uses lstat, so a symbolic link counts as existing even when its target is gone, and a link is
// judged by itself rather than by what it points at. Any failure of the call reads as absent.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A session with units of both managers and autostart entries of the system and of the user.
struct Session : LinuxMachine {
    // These paths are built from sys and home of the base class, which is constructed first.
    // Member initialisers also run before the constructor body, so the body can use them.
    std::string global = sys + "/etc/xdg/autostart";
    std::string autostart = home + "/.config/autostart";
    std::string userUnits = home + "/.config/systemd/user";

    Session() {
        // The columns follow systemctl's list of unit files: name, state, preset. A fourth word,
        // global, marks a unit turned on for all users. Three of these seven rows are expected in
        // the listing: sync.service, agent.socket and keys.socket. agent.socket is off but preset
        // to on, so it is kept, while idle.service is off in both columns and is left out.
        write(box.path("user.units"),
              "sync.service enabled enabled\nagent.socket disabled enabled\nidle.service disabled disabled\n"
              "keys.socket enabled enabled global\nstatic.service static -\nnot-a-unit enabled enabled\n"
              "default.target enabled enabled\n");
        // sync.service alone among the user units gets a file in the user's folder. That gives it
        // a path in the listing, and makes its removal delete a file instead of only turning the
        // unit off.
        write(userUnits + "/sync.service", "[Service]\nExecStart=/usr/bin/sync-daemon\n");
        // Three of these five are expected as daemons. The timer is left out, and so is
        // pg@.service: a template that is off is dropped even when its preset is on, unlike the
        // plain ssh.service with the same two states.
        write(box.path("system.units"), "cron.service enabled enabled\nssh.service disabled enabled\n"
                                        "fstrim.timer enabled enabled\ngetty@.service enabled enabled\npg@.service disabled enabled\n");
        write(sys + "/lib/systemd/system/cron.service", "[Service]\n");
        entry(global + "/tracker.desktop", "Type=Application\nName=Tracker\nName[fa]=ردیاب\nExec=/usr/libexec/tracker --start\n");
        entry(global + "/keyring.desktop", "Type=Application\nName=Keyring\nExec=keyring-daemon\n");
        // Off through the vendor's own key in the system entry, with no copy in the user's folder,
        // in contrast to keyring.desktop, which the user's copy turns off.
        entry(global + "/off-by-vendor.desktop", "Type=Application\nName=Vendor Off\nExec=v\nX-GNOME-Autostart-enabled=false\n");
        // Same file name as the system entry, so it acts as that entry's switch. Its different
        // Exec line lets tests tell which of the two files a result came from.
        entry(autostart + "/keyring.desktop", "Type=Application\nName=Keyring\nExec=keyring-daemon --replace\nHidden=true\n");
        // The quoted program path contains a space, so cutting Exec at the first space would give
        // the wrong path.
        entry(autostart + "/chat.desktop", "Type=Application\nName=Chat\nExec=\"/opt/My Chat/chat\" --hidden\n");
        entry(autostart + "/paused.desktop", "Type=Application\nName=Paused\nExec=p\nHidden=true\n");
        // Written with write instead of entry, so the file holds just this line and no group
        // header. It is expected to be missing from the listing.
        write(autostart + "/broken.desktop", "no group\n");
    }
    // Reads the machine anew on each call, so a listing taken after a change shows that change.
    Value list() const { return velarin::protocol::encode(system::listStartupItems()); }
};

// id, kind, enabled, editable and path of every item, in order.
std::vector<std::string> summary(const Value& items) {
    // Anything but true prints as off for enabled, and as nothing for editable. The four strings
    // are dereferenced unchecked, so an item must carry kind, id, path and name. An empty path
    // prints as <>.
    std::vector<std::string> out;
    for (const Value& item : listAt(items, "items"))
        out.push_back(*at(item, "kind").asString() + " " + *at(item, "id").asString() + " " +
                      (at(item, "enabled") == Value(true) ? "on" : "off") + (at(item, "editable") == Value(true) ? " editable" : "") +
                      " <" + *at(item, "path").asString() + "> " + *at(item, "name").asString());
    return out;
}

// Order matters here: user units, system-wide entries, daemons, then login items. Units keep the
// order of their table, while system-wide entries come out by file name, keyring before tracker,
// although Session writes tracker first.
TEST(LinuxStartupItems, ListsUnitsAndAutostartEntriesOfTheSessionAndSystem) {
    Session s;
    const std::string& g = s.global;
    const std::string& a = s.autostart;
    // For desktop entries the path is the program taken from Exec, without quotes or arguments:
    // "/opt/My Chat/chat" --hidden gives /opt/My Chat/chat. The keyring line shows the system
    // entry's program, though its off state comes from the user's copy.
    EXPECT_EQ(summary(s.list()), (std::vector<std::string>{
        "userAgent sync.service on editable <" + s.userUnits + "/sync.service> sync.service",
        "userAgent agent.socket off editable <> agent.socket",
        "userAgent keys.socket on editable <> keys.socket",
        "globalAgent " + g + "/keyring.desktop off <keyring-daemon> Keyring",
        "globalAgent " + g + "/off-by-vendor.desktop off <v> Vendor Off",
        "globalAgent " + g + "/tracker.desktop on </usr/libexec/tracker> Tracker",
        "daemon cron.service on <" + s.sys + "/lib/systemd/system/cron.service> cron.service",
        "daemon ssh.service off <> ssh.service",
        "daemon getty@.service on <> getty@.service",
        "loginItem " + a + "/chat.desktop on editable </opt/My Chat/chat> Chat",
        "loginItem " + a + "/paused.desktop off editable <p> Paused",
    })) << "the user's copy of a system-wide entry is that entry's switch, not an item of its own";
    // Held in a named value because, before C++23, a temporary passed to listAt inside the loop
    // header would be destroyed before the loop body runs.
    const Value listed = s.list();
    for (const Value& item : listAt(listed, "items")) EXPECT_EQ(at(item, "runAtLoad"), Value(true));

    // Set only after the checks of the untranslated names, since it stays in force to the end of
    // the scope. The locale fa_IR.UTF-8 has to match the shorter key Name[fa].
    ScopedEnv persian{{"LC_ALL", "fa_IR.UTF-8"}};
    const Value persianList = s.list();
    // Position 5 is tracker.desktop: three user units come first, then keyring and off-by-vendor.
    EXPECT_EQ(at(listAt(persianList, "items")[5], "name"), Value("ردیاب"));
}

// The calls build on each other within one session, and the listing at the end checks their
// combined effect, so adding or reordering a switch can change the last expected vector.
TEST(LinuxStartupItems, EachKindIsSwitchedItsOwnWay) {
    Session s;
    const std::string tracker = s.global + "/tracker.desktop";
    const std::string keyring = s.global + "/keyring.desktop";
    // The answer for kinds other than userAgent. User units answer with an extra output field, so
    // their maps are spelled out in full below.
    const Value ok = wire::Map{{"ok", true}, {"error", ""}};

    EXPECT_EQ(velarin::protocol::encode(system::setStartupItem("sync.service", "userAgent", false)),
              Value(wire::Map{{"ok", true}, {"error", ""}, {"output", ""}}));
    EXPECT_EQ(velarin::protocol::encode(system::setStartupItem("agent.socket", "userAgent", true)),
              Value(wire::Map{{"ok", true}, {"error", ""}, {"output", ""}}));
    EXPECT_EQ(velarin::protocol::encode(system::setStartupItem("keys.socket", "userAgent", false)),
              Value(wire::Map{{"ok", false}, {"error", "“keys.socket” is still on: it is turned on for every user."}, {"output", ""}}))
        << "a unit on for every user stays on, and the answer says so";
    // A name that looks like an option must be turned down before a command is built; the log
    // check below confirms that it went nowhere.
    EXPECT_EQ(at(velarin::protocol::encode(system::setStartupItem("--global", "userAgent", false)), "ok"), Value(false));

    // For this user alone: a copy that says Hidden=true, and back on by taking that copy away.
    EXPECT_EQ(velarin::protocol::encode(system::setStartupItem(tracker, "globalAgent", false)), ok);
    // Hidden goes right after the group header, followed by a marker saying the copy was made only
    // to switch the entry. The rest is the system entry unchanged.
    EXPECT_EQ(readFile(s.autostart + "/tracker.desktop"),
              "[Desktop Entry]\nHidden=true\nX-Velarin-Switch-Copy=true\nType=Application\nName=Tracker\nName[fa]=ردیاب\n"
              "Exec=/usr/libexec/tracker --start\n");
    EXPECT_EQ(velarin::protocol::encode(system::setStartupItem(tracker, "globalAgent", true)), ok);
    EXPECT_FALSE(exists(s.autostart + "/tracker.desktop"));
    // This copy existed before and has no marker, so it is edited instead of deleted. Its
    // Hidden=true stood last in the file; the new Hidden=false is expected directly below the
    // header.
    EXPECT_EQ(velarin::protocol::encode(system::setStartupItem(keyring, "globalAgent", true)), ok);
    EXPECT_EQ(readFile(s.autostart + "/keyring.desktop"),
              "[Desktop Entry]\nHidden=false\nType=Application\nName=Keyring\nExec=keyring-daemon --replace\n")
        << "the user's own copy keeps its changes, switched on";
    // Switching on must win over the vendor's X-GNOME-Autostart-enabled=false; the fifth value of
    // the final vector is true for that reason.
    EXPECT_EQ(velarin::protocol::encode(system::setStartupItem(s.global + "/off-by-vendor.desktop", "globalAgent", true)), ok);
    // The kind must fit the folder: an entry of the user's own is refused as globalAgent, and a
    // system-wide one is refused as loginItem further down.
    EXPECT_EQ(at(velarin::protocol::encode(system::setStartupItem(s.home + "/.config/autostart/chat.desktop", "globalAgent", false)), "ok"), Value(false));

    EXPECT_EQ(velarin::protocol::encode(system::setStartupItem("cron.service", "daemon", false)), ok);
    // The user's own entry: switched by Hidden in that very file.
    EXPECT_EQ(velarin::protocol::encode(system::setStartupItem(s.autostart + "/chat.desktop", "loginItem", false)), ok);
    EXPECT_EQ(readFile(s.autostart + "/chat.desktop"),
              "[Desktop Entry]\nHidden=true\nType=Application\nName=Chat\nExec=\"/opt/My Chat/chat\" --hidden\n");
    EXPECT_EQ(velarin::protocol::encode(system::setStartupItem(s.autostart + "/paused.desktop", "loginItem", true)), ok);
    EXPECT_EQ(at(velarin::protocol::encode(system::setStartupItem(s.global + "/tracker.desktop", "loginItem", true)), "ok"), Value(false))
        << "only entries of the user's own folder are login items";

    // The log shows what was actually run. The -- before each unit name ends the options, so a
    // name can't be read as one.
    const std::string log = readFile(s.log);
    EXPECT_NE(log.find("systemctl --user disable -- sync.service\n"), std::string::npos) << log;
    EXPECT_NE(log.find("systemctl --user enable -- agent.socket\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("--global"), std::string::npos) << "a name that is not a unit reaches no command";
    EXPECT_NE(log.find("systemctl disable -- cron.service\n"), std::string::npos) << log;

    std::vector<bool> enabled;
    const Value listed = s.list();
    for (const Value& item : listAt(listed, "items")) enabled.push_back(at(item, "enabled") == Value(true));
    // In listing order: sync off, agent on, keys still on for all users; keyring, off-by-vendor
    // and tracker on; cron and ssh off, getty@ on; chat off, paused on.
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, true, true, true, true, false, false, true, false, true}));
}

// Dotfiles managers link the autostart folder or its entries elsewhere: a change never writes or
// deletes through a link to a file. A linked entry is listed as what it points at, and replaced by the
// user's own file when switched; a linked folder is worked in where it is when it is a folder of the
// user's own inside the home folder, and refused whole, with the reason and nothing changed, otherwise.
TEST(LinuxStartupItems, ChangesStayInTheUsersOwnFiles) {
    Session s;
    const std::string dotfiles = s.home + "/dotfiles";
    const std::string chatBytes = "[Desktop Entry]\nType=Application\nName=Dotfiles Chat\nExec=dchat\n";
    write(dotfiles + "/dchat.desktop", chatBytes);
    write(dotfiles + "/keyring.desktop", "[Desktop Entry]\nType=Application\nName=Keyring\nExec=keyring-daemon -x\n");
    s.box.symlink(dotfiles + "/dchat.desktop", "home/.config/autostart/dchat.desktop");
    // The regular file has to go first, because a link can't be created over an existing name. The
    // linked version has no Hidden line, so the system's keyring entry now starts out switched on.
    std::filesystem::remove(s.autostart + "/keyring.desktop");
    s.box.symlink(dotfiles + "/keyring.desktop", "home/.config/autostart/keyring.desktop");
    const Value ok = wire::Map{{"ok", true}, {"error", ""}};

    const Value listed = s.list();
    std::vector<std::string> all = summary(listed);
    EXPECT_NE(std::find(all.begin(), all.end(), "loginItem " + s.autostart + "/dchat.desktop on editable <dchat> Dotfiles Chat"), all.end())
        << "an entry that links to a desktop file is listed";
    // Compares two truths, so it fails both when a login item is not switchable and when an item
    // of another kind is.
    for (const Value& item : listAt(listed, "items"))
        EXPECT_EQ(at(item, "switchable") == Value(true), at(item, "kind") == Value("loginItem")) << *at(item, "id").asString();

    struct Case {
        std::string id, kind;
        bool enabled;
        std::string file;      // the user's entry afterwards, a regular file of their own
        std::string contains;  // a line it holds
    };
    // The -x in the second case occurs only in the linked dotfile; the system entry runs plain
    // keyring-daemon. Finding it proves that the new file was made from what the link pointed at.
    const std::vector<Case> cases = {
        {s.autostart + "/dchat.desktop", "loginItem", false, "dchat.desktop", "Hidden=true"},
        {s.global + "/keyring.desktop", "globalAgent", false, "keyring.desktop", "Exec=keyring-daemon -x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(velarin::protocol::encode(system::setStartupItem(c.id, c.kind, c.enabled)), ok) << c.id;
        // lstat again, because stat would follow a surviving link and report a regular file either
        // way.
        struct stat st {};
        ASSERT_EQ(::lstat((s.autostart + "/" + c.file).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.file << ": the link gives way to the user's own file";
        EXPECT_NE(readFile(s.autostart + "/" + c.file).find(c.contains + "\n"), std::string::npos) << c.file;
    }
    EXPECT_EQ(readFile(dotfiles + "/dchat.desktop"), chatBytes) << "nothing written through the link";
    EXPECT_EQ(readFile(dotfiles + "/keyring.desktop").find("Hidden"), std::string::npos);

    // A linked entry removed: the link goes, what it pointed at stays.
    s.box.symlink(dotfiles + "/dchat.desktop", "home/.config/autostart/again.desktop");
    RecordingContext context;
    EXPECT_EQ(velarin::protocol::encode(system::removeStartupItem(s.autostart + "/again.desktop", "loginItem", context)), ok);
    EXPECT_FALSE(exists(s.autostart + "/again.desktop"));
    EXPECT_EQ(readFile(dotfiles + "/dchat.desktop"), chatBytes);

    // The whole folder a link to the user's own folder in the home folder: changes are made there, and
    // the link stays a link.
    std::filesystem::rename(s.autostart, dotfiles + "/autostart");
    s.box.symlink(dotfiles + "/autostart", "home/.config/autostart");
    const std::vector<std::string> before = summary(s.list());
    // The expected count is the eleven items of a fresh session plus dchat.desktop, which is now a
    // regular file that moved along with the folder.
    EXPECT_EQ(before.size(), all.size()) << "still listed through the link";
    EXPECT_EQ(velarin::protocol::encode(system::setStartupItem(s.global + "/tracker.desktop", "globalAgent", false)), ok);
    // Read through the real folder, not the link, to show where the change landed.
    EXPECT_NE(readFile(dotfiles + "/autostart/tracker.desktop").find("Hidden=true\n"), std::string::npos);
    EXPECT_EQ(velarin::protocol::encode(system::setStartupItem(s.autostart + "/paused.desktop", "loginItem", true)), ok);
    EXPECT_EQ(readFile(dotfiles + "/autostart/paused.desktop").find("Hidden=true"), std::string::npos);
    EXPECT_EQ(velarin::protocol::encode(system::removeStartupItem(s.autostart + "/chat.desktop", "loginItem", context)), ok);
    EXPECT_FALSE(exists(dotfiles + "/autostart/chat.desktop"));
    // Guards against a change that replaces the link with a new folder, which would cut the user's
    // entries off from their dotfiles.
    struct stat link {};
    ASSERT_EQ(::lstat(s.autostart.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
}

// A linked autostart folder that is not a folder of the user's own inside the home folder is refused
// whole: every change fails with the reason, nothing is written or removed there.
TEST(LinuxStartupItems, ALinkedAutostartFolderElsewhereIsRefused) {
    struct Case {
        const char* what;
        std::string target;  // where the link leads, made from the user's folder
        bool file;           // the target is a file
        bool others;         // the target belongs to someone else (meaningful when running as root)
        std::string reason;
    };
    // Each reason starts with the closing quote, because the opening quote and the folder's path
    // are put in front when the full message is built in the loop.
    const std::string elsewhere = "” is a link to a folder outside your home folder; entries are changed only in a "
                                  "folder of your own, never through a link.";
    const std::string notYours = "” is a link to a folder that is not yours; entries are changed only in a folder of "
                                 "your own, never through a link.";
    const std::string toFile = "” is a link to a file, not a folder; entries are changed only in a folder of your own, "
                               "never through a link.";
    const std::string home = "” is a link to your home folder itself; entries are changed only in a folder of your "
                             "own, never through a link.";
    std::vector<Case> cases = {
        {"outside the home folder", "shared/autostart", false, false, elsewhere},
        {"a file", "home/dotfiles/autostart", true, false, toFile},
        {"the home folder", "home", false, false, home},
    };
    // Handing a folder to another user takes root, so this case joins the list only then.
    if (::geteuid() == 0) cases.push_back({"someone else's", "home/dotfiles/autostart", false, true, notYours});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new session for each case, since the steps below move or delete its autostart folder.
        Session s;
        RecordingContext context;
        const std::string target = s.box.path(c.target);
        // The home folder is already there and needs no preparation. For a folder target the
        // user's entries are moved along, so there is something that a wrongly accepted change
        // could damage.
        if (c.target != "home") {
            if (c.file) {
                write(target, "[Desktop Entry]\n");
            } else {
                std::filesystem::create_directories(std::filesystem::path(target).parent_path());
                std::filesystem::rename(s.autostart, target);
            }
        }
        // Clears the name for the link. After a rename nothing is left here and the call does
        // nothing; in the file and home cases it deletes the folder with its entries.
        std::filesystem::remove_all(s.autostart);
        if (c.others) velarin::testing::giveToNobody(target);
        s.box.symlink(target, "home/.config/autostart");
        const Value refused = wire::Map{{"ok", false}, {"error", "“" + s.autostart + c.reason}};
        EXPECT_EQ(velarin::protocol::encode(system::setStartupItem(s.global + "/tracker.desktop", "globalAgent", false)), refused);
        EXPECT_EQ(velarin::protocol::encode(system::removeStartupItem(s.autostart + "/chat.desktop", "loginItem", context)), refused);
        EXPECT_FALSE(exists(target + "/tracker.desktop"));
        // Only a folder target received the user's entries, so the checks below make no sense for
        // the other two.
        if (c.file || c.target == "home") continue;
        // The user's entries, moved there, are listed but left as they are.
        EXPECT_EQ(velarin::protocol::encode(system::setStartupItem(s.autostart + "/paused.desktop", "loginItem", true)), refused);
        EXPECT_NE(readFile(target + "/paused.desktop").find("Hidden=true"), std::string::npos);
        EXPECT_TRUE(exists(target + "/chat.desktop"));
    }
}

// A copy made to switch a system entry off is the system entry as it was then: switched back on, the
// current system entry applies, also when the copy cannot be removed (a folder the user may not change,
// with the copy still theirs to write).
TEST(LinuxStartupItems, SwitchingBackOnFollowsTheCurrentSystemEntry) {
    Session s;
    const std::string tracker = s.global + "/tracker.desktop";
    const std::string copy = s.autostart + "/tracker.desktop";
    const Value ok = wire::Map{{"ok", true}, {"error", ""}};
    // An assertion that stops the test, as the steps after it mean nothing without the copy.
    ASSERT_EQ(velarin::protocol::encode(system::setStartupItem(tracker, "globalAgent", false)), ok);
    s.entry(tracker, "Type=Application\nName=Tracker 4\nExec=/usr/libexec/tracker4\n");  // updated meanwhile
    // By now the copy differs from the system entry, so comparing contents could not reveal it as
    // a mere switch. It must still be recognised and removed.
    EXPECT_EQ(velarin::protocol::encode(system::setStartupItem(tracker, "globalAgent", true)), ok);
    EXPECT_FALSE(exists(copy)) << "the stale copy goes; the system entry applies as it is now";

    // The rest changes ownership and then drops privileges, which needs root to begin with.
    if (::geteuid() != 0) return;
    ASSERT_EQ(velarin::protocol::encode(system::setStartupItem(tracker, "globalAgent", false)), ok);
    s.entry(tracker, "Type=Application\nName=Tracker 5\nExec=/usr/libexec/tracker5\n");
    // Done after the copy is made, so that the copy changes hands too. Mode 0555 then forbids
    // creating or deleting names in the folder, but an existing file the user owns can still be
    // written. Root would not be held back by the mode, hence the unprivileged run.
    velarin::testing::giveToNobody(s.home);
    ::chmod(s.autostart.c_str(), 0555);
    const std::int64_t answered = velarin::testing::runUnprivileged([&] {
        return velarin::protocol::encode(system::setStartupItem(tracker, "globalAgent", true)) == ok ? 0 : 1;
    });
    ::chmod(s.autostart.c_str(), 0755);
    EXPECT_EQ(answered, 0);
    // The copy was taken from Tracker 4, yet must now hold Tracker 5: with deletion impossible, it
    // is rewritten from the current system entry and switched on. The marker stays, so it still
    // counts as a switch copy.
    EXPECT_EQ(readFile(copy), "[Desktop Entry]\nHidden=false\nX-Velarin-Switch-Copy=true\nType=Application\nName=Tracker 5\n"
                              "Exec=/usr/libexec/tracker5\n");
    const Value listed = s.list();
    for (const Value& item : listAt(listed, "items"))
        if (at(item, "id") == Value(tracker)) {
            EXPECT_EQ(at(item, "name"), Value("Tracker 5"));
        }
}

// Covers two kinds of failure: the command itself fails and its message is passed on, or the
// administrator prompt is dismissed.
TEST(LinuxStartupItems, ARefusedOrFailedChangeIsAFailure) {
    Session s;
    ScopedEnv failing{{"FAKE_SYSTEMCTL_FAIL", "1"}};
    EXPECT_EQ(velarin::protocol::encode(system::setStartupItem("sync.service", "userAgent", false)),
              Value(wire::Map{{"ok", false}, {"error", "Failed to disable unit: Access denied"}, {"output", ""}}));
    EXPECT_EQ(velarin::protocol::encode(system::setStartupItem("cron.service", "daemon", false)),
              Value(wire::Map{{"ok", false}, {"error", "Failed to disable unit: Access denied"}}));
    // Dropping only the effective user requires starting as root.
    if (::getuid() != 0) return;
    // The systemctl failure is still in force as well. Getting the message about the prompt
    // instead of Access denied shows that the refusal is what gets reported.
    ScopedEnv refuse{{"FAKE_PKEXEC_REFUSE", "1"}};
    const std::int64_t outcome = velarin::testing::runWithEffectiveUserDropped([] {
        Value r = velarin::protocol::encode(system::setStartupItem("cron.service", "daemon", false));
        return r == Value(wire::Map{{"ok", false}, {"error", "The administrator password prompt was dismissed."}}) ? 0 : 1;
    });
    EXPECT_EQ(outcome, 0);
    // The path of systemctl and the unit name are each quoted for the shell, so special characters
    // in either stay part of one word.
    EXPECT_NE(readFile(s.log).find("pkexec /bin/sh -c '" + s.sys + "/usr/bin/systemctl' disable -- 'cron.service'\n"),
              std::string::npos);
    // The table still has the unit enabled, so the refused request changed nothing.
    EXPECT_NE(readFile(s.box.path("system.units")).find("cron.service enabled"), std::string::npos);
}

TEST(LinuxStartupItems, EachKindIsRemovedItsOwnWay) {
    Session s;
    RecordingContext context;
    const Value ok = wire::Map{{"ok", true}, {"error", ""}};
    // Inside the home folder and named like a desktop entry, but not in the autostart folder,
    // which is what must decide.
    const std::string outside = s.box.file("home/elsewhere.desktop", 3);

    EXPECT_EQ(velarin::protocol::encode(system::removeStartupItem(s.autostart + "/chat.desktop", "loginItem", context)), ok);
    EXPECT_FALSE(exists(s.autostart + "/chat.desktop"));
    EXPECT_EQ(at(velarin::protocol::encode(system::removeStartupItem(outside, "loginItem", context)), "ok"), Value(false));
    EXPECT_TRUE(exists(outside)) << "only the user's autostart entries are removed as login items";

    EXPECT_EQ(velarin::protocol::encode(system::removeStartupItem("sync.service", "userAgent", context)), ok);
    EXPECT_FALSE(exists(s.userUnits + "/sync.service")) << "the user's own unit goes";
    EXPECT_EQ(velarin::protocol::encode(system::removeStartupItem("agent.socket", "userAgent", context)), ok) << "a vendor's unit is turned off";

    EXPECT_EQ(velarin::protocol::encode(system::removeStartupItem(s.global + "/tracker.desktop", "globalAgent", context)), ok);
    // Goes through a switch first, to check that touching the user's copy this way does not turn
    // it into one that is removed along with the system entry.
    velarin::protocol::encode(system::setStartupItem(s.global + "/keyring.desktop", "globalAgent", false));
    EXPECT_EQ(velarin::protocol::encode(system::removeStartupItem(s.global + "/keyring.desktop", "globalAgent", context)), ok);
    EXPECT_FALSE(exists(s.global + "/tracker.desktop"));
    EXPECT_FALSE(exists(s.global + "/keyring.desktop"));
    EXPECT_TRUE(exists(s.autostart + "/keyring.desktop")) << "the user's own copy, changed by the user, stays theirs";

    EXPECT_EQ(velarin::protocol::encode(system::removeStartupItem("cron.service", "daemon", context)), ok);
    EXPECT_TRUE(exists(s.sys + "/lib/systemd/system/cron.service")) << "a service's unit belongs to its package";

    const std::string log = readFile(s.log);
    // After a unit file is deleted, the user's manager has to reload, or it would keep working
    // from the definition it had already read.
    EXPECT_NE(log.find("systemctl --user daemon-reload\n"), std::string::npos) << log;
    // Eleven at the start, less chat, tracker and the system's keyring, plus the user's keyring
    // copy, makes nine. The units sync.service, agent.socket and cron.service still count, as
    // items that are off.
    EXPECT_EQ(summary(s.list()).size(), 9u) << "the user's keyring copy is now a login item of its own";
}

}  // namespace
