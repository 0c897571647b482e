/*
 * Lays out application folders in a sandbox, points HOME, VELARIN_SYSROOT and VELARIN_PROFILE at
 * them, and checks what system::listApps reports. The answer is encoded to a wire value first, so
 * field names are checked along with contents. One test covers the names, versions, order and
 * icons of ordinary bundles, the other bundles whose property list and icon cannot be read as
 * files. The environment has to be set before the listing runs.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <sys/stat.h>

#include "host/system/applications.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/recording_context.h"
#include "tests/fixtures/sandbox.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/values.h"

using namespace velarin;
using velarin::testing::at;
using velarin::testing::column;
using velarin::testing::plist;
using velarin::testing::write;
using velarin::testing::listAt;
using velarin::testing::RecordingContext;
using velarin::testing::Sandbox;
using velarin::testing::ScopedEnv;
using wire::Value;

namespace {

// The bundles differ in which property list keys they carry, and the expected order follows size:
// Editor with 10 blocks, Foo with 5, Terminal with 2, then Pie with only a short list.
TEST(Applications, ListsBundlesOfTheApplicationFolders) {
    Sandbox box;
    const std::string home = box.dir("home");
    const std::string sys = box.dir("sys");
    ScopedEnv env{{"HOME", home}, {"VELARIN_SYSROOT", sys}, {"VELARIN_PROFILE", "macos"}};

    // Neither a display name nor a short version is given, so the listing must fall back to
    // CFBundleName and to CFBundleVersion, 412.
    write(sys + "/Applications/Editor.app/Contents/Info.plist",
          plist("<key>CFBundleName</key><string>Editor Pro</string><key>CFBundleIdentifier</key>"
                    "<string>com.example.editor</string><key>CFBundleVersion</key><string>412</string>"
                    "<key>CFBundleIconFile</key><string>Editor</string>"));
    box.file("sys/Applications/Editor.app/Contents/MacOS/Editor", 5000);
    box.dir("sys/Applications/Editor.app/Contents/Resources");
    // A flat colour survives scaling, so its blue of 220 can be looked for in the finished icon
    // whatever the size.
    QImage art(256, 256, QImage::Format_ARGB32);
    art.fill(QColor(40, 120, 220));
    QImageWriter icns(QString::fromStdString(sys + "/Applications/Editor.app/Contents/Resources/Editor.icns"), "icns");
    ASSERT_TRUE(icns.write(art)) << icns.errorString().toStdString();

    // Sizes are space on disk: whole blocks apart, so that the order by size is plain.
    box.file("sys/Applications/Editor.app/Contents/MacOS/Editor", 10 * 4096);
    box.file("sys/Applications/Foo.app/Contents/MacOS/Foo", 5 * 4096);  // no property list at all
    box.file("sys/Applications/Utilities/Terminal.app/Contents/MacOS/Terminal", 2 * 4096);
    // CFBundleDisplayName must win over CFBundleName: the row is Terminal, not Term. It also shows
    // that Utilities is searched, unlike Suite below.
    write(sys + "/Applications/Utilities/Terminal.app/Contents/Info.plist",
          plist("<key>CFBundleDisplayName</key><string>Terminal</string><key>CFBundleName</key><string>Term</string>"
                    "<key>CFBundleIdentifier</key><string>com.apple.Terminal</string>"
                    "<key>CFBundleShortVersionString</key><string>2.14</string>"));
    // With no name key the folder name, Pie, is used. The identifier starts with com.apple but
    // goes on without a dot, so a bare prefix test would take it for Apple's.
    write(home + "/Applications/Pie.app/Contents/Info.plist",
          plist("<key>CFBundleIdentifier</key><string>com.applepie.x</string>"));
    box.file("sys/Applications/Shout.APP/Contents/MacOS/x", 10);         // upper-case suffix: not a bundle here
    box.file("sys/Applications/Suite/Inner.app/Contents/MacOS/x", 10);   // subfolders are not searched

    RecordingContext context;
    Value r = velarin::protocol::encode(system::listApps(context));
    const wire::List& apps = listAt(r, "apps");
    // Stops the test on a mismatch, because the lines below index four entries.
    ASSERT_EQ(column(apps, "name"), (std::vector<std::string>{"Editor Pro", "Foo", "Terminal", "Pie"}));
    EXPECT_EQ(at(apps[0], "bundleId"), Value("com.example.editor"));
    EXPECT_EQ(at(apps[0], "version"), Value("412"));
    EXPECT_EQ(at(apps[0], "isApple"), Value(false));
    EXPECT_EQ(at(apps[0], "path"), Value(sys + "/Applications/Editor.app"));
    EXPECT_GT(*at(apps[0], "modified").asInt(), 0);
    EXPECT_EQ(at(apps[1], "bundleId"), Value(""));
    EXPECT_EQ(at(apps[1], "version"), Value(""));
    EXPECT_EQ(at(apps[1], "icon"), Value(""));
    EXPECT_EQ(at(apps[2], "isApple"), Value(true));
    EXPECT_EQ(at(apps[2], "version"), Value("2.14"));
    EXPECT_EQ(at(apps[3], "isApple"), Value(false));  // com.applepie is not Apple's

    // The icon travels as a PNG in base64 text. The null check has to come before the pixel check,
    // which needs a decoded image.
    QImage icon = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(*at(apps[0], "icon").asString())), "PNG");
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.width(), icon.height());
    EXPECT_GE(icon.width(), 64);
    EXPECT_EQ(icon.pixelColor(icon.width() / 2, icon.height() / 2).blue(), 220);
    EXPECT_FALSE(context.events.empty());
}

// A bundle is the user's to write. A FIFO or a link to /dev/zero in place of its property list or its
// icon must neither hold the listing up nor exhaust memory: the bundle is listed under its folder name.
// (The Linux profile lists desktop entries instead; their own FIFOs and links are tested with them.)
TEST(Applications, ListsBundlesWhoseFilesAreNotFiles) {
    for (const char* profile : {"macos"}) {
        SCOPED_TRACE(profile);
        Sandbox box;
        const std::string home = box.dir("home");
        const std::string sys = box.dir("sys");
        ScopedEnv env{{"HOME", home}, {"VELARIN_SYSROOT", sys}, {"VELARIN_PROFILE", profile}};
        box.dir("sys/Applications/Pipe.app/Contents/Resources");
        // Opening a FIFO for plain reading waits for a writer, and none comes here. Creation is
        // asserted because without the FIFO the test would pass with nothing tested.
        ASSERT_EQ(::mkfifo((sys + "/Applications/Pipe.app/Contents/Info.plist").c_str(), 0644), 0);
        ASSERT_EQ(::mkfifo((sys + "/Applications/Pipe.app/Contents/Resources/AppIcon.icns").c_str(), 0644), 0);
        // /dev/zero has no end, so reading it whole would never finish.
        box.symlink("/dev/zero", "sys/Applications/Zero.app/Contents/Info.plist");
        box.symlink("/dev/zero", "sys/Applications/Zero.app/Contents/Resources/AppIcon.icns");
        box.file("home/Applications/Plain.app/Contents/MacOS/x", 10);

        RecordingContext context;
        Value r = velarin::protocol::encode(system::listApps(context));
        const wire::List& apps = listAt(r, "apps");
        ASSERT_EQ(apps.size(), 3u);
        std::vector<std::string> names = column(apps, "name");
        EXPECT_EQ(names.front(), "Plain");  // the only one with a size in it: largest first
        // Pipe and Zero hold no regular file, so nothing fixes their order; sorting makes the full
        // comparison independent of it.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Pipe", "Plain", "Zero"}));
        for (const Value& app : apps) {
            EXPECT_EQ(at(app, "bundleId"), Value(""));
            EXPECT_EQ(at(app, "version"), Value(""));
            EXPECT_EQ(at(app, "icon"), Value(""));
        }
    }
}

}  // namespace
