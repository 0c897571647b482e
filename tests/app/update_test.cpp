/*
 * Drives the update client against loopback servers: first the raw requests, then the update check
 * built on them, then the filter for addresses that may be opened. A request either yields a JSON
 * object or throws an ApiException, while the check turns the failures tried here into an empty
 * optional. The server's reply is set before each call and the bytes it received are examined
 * afterwards. Preferences held in memory carry a dismissal from one notifier to the next.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "app/core/update/update_notifier.h"
#include "tests/fakes/canned_server.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/memory_preferences.h"

using namespace velarin::app;
using velarin::testing::await;
using velarin::testing::CannedServer;
using velarin::testing::MemoryPreferences;

namespace {

// Polls instead of blocking because qWait runs this thread's event loop, which sockets and servers
// living on this thread need to make progress. result() rethrows an exception stored in the
// future, so callers can catch ApiException around wait().
template <typename T>
T wait(QFuture<T> f) {
    while (!f.isFinished()) QTest::qWait(2);
    return f.result();
}

TEST(ServerApi, AsksWithTheRightHeadersAndReadsTheAnswer) {
    CannedServer server;
    server.body = R"({"ok": true, "x": 1})";
    ServerApi api(server.base());
    QUrlQuery query;
    query.addQueryItem("platform", "macos");
    QJsonObject answer = wait(api.request("GET", "check-update", query));
    EXPECT_EQ(answer.value("x").toInt(), 1);
    // The base address already ends in the versioned path, so a request adds only the method name
    // and the query.
    EXPECT_TRUE(server.received.startsWith("GET /api/velarin/v1/check-update?platform=macos HTTP/1.1\r\n"));
    EXPECT_TRUE(server.received.contains("Accept: application/json\r\n"));
    // The user agent names the platform this program was built for.
    EXPECT_TRUE(server.received.contains(QByteArray("User-Agent: Velarin/") + kUpdatePlatform + "\r\n"));
#if !defined(__APPLE__)
    EXPECT_STREQ(kUpdatePlatform, "linux");
#endif

    struct Case {
        QByteArray status, body;
        QString message, code;
        int httpStatus;
    };
    // The body must be a JSON object whose "ok" is the boolean true; "true" and 1 both count as
    // failure. The message comes from "message", else from the first entry of "errors", else a
    // fixed text. An entry that is not a string is shown as compact JSON. "version" wins over
    // "build" because it is written first, and a brace inside a quoted key must not end the
    // object.
    const Case cases[] = {
        {"500 Internal Server Error", "<html>", "Unexpected server response (500)", "error", 500},
        {"200 OK", "[1,2]", "Unexpected server response (200)", "error", 200},
        {"200 OK", "\"ok\"\xff", "Unexpected server response (200)", "error", 200},
        {"403 Forbidden", R"({"ok": false, "message": "no", "code": "denied"})", "no", "denied", 403},
        {"422 Unprocessable", R"({"ok": "true", "errors": {"version": ["too old"]}})", "[\"too old\"]", "error", 422},
        // The first error as written, not the first by name.
        {"422 Unprocessable", R"({"ok": false, "errors": {"version": "too old", "build": {"n": 1}}, "x": {"errors": 2}})", "too old", "error", 422},
        {"422 Unprocessable", R"({"ok": false, "errors" : { "z\"}" : {"a": [1, "}"]}, "a": "no"}})", "{\"a\":[1,\"}\"]}", "error", 422},
        {"200 OK", R"({"ok": 1})", "Request failed", "error", 200},
    };
    for (const Case& c : cases) {
        server.status = c.status;
        server.body = c.body;
        try {
            wait(api.request("GET", "check-update"));
            ADD_FAILURE() << c.body.toStdString();
        } catch (const ApiException& e) {
            EXPECT_EQ(e.message(), c.message) << c.body.toStdString();
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(e.status(), c.httpStatus);
        }
    }
}

TEST(UpdateCheck, ReadsOffersAndRemembersDismissals) {
    CannedServer server;
    MemoryPreferences prefs;
    // Each call builds a new notifier over the same preferences, so a dismissal can only carry
    // over through what was stored.
    auto check = [&](const QByteArray& body) {
        server.body = body;
        UpdateNotifier store(prefs, ServerApi(server.base()));
        return wait(store.check());
    };
    // Two addresses are offered, and the top-level "mandatory_url" wins over the one in "latest"
    // even though nothing marks this update as mandatory.
    const QByteArray offer = R"({"ok": true, "update_available": true, "mandatory_url": "https://m.example/dl",
        "latest": {"version": "1.2.0", "url": "https://example/dl", "changelog": "fa notes", "changelog_en": "notes",
                   "size": "42 MB"}})";
    std::optional<UpdateInfo> info = check(offer);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(*info, (UpdateInfo{true, false, "1.2.0", "https://m.example/dl", "fa notes", "notes", "42 MB"}));
    // A Linux build asks about the Linux build, never the macOS one.
    EXPECT_TRUE(server.received.contains(QByteArray("check-update?platform=") + kUpdatePlatform + "&version=1.0.0"));

    EXPECT_FALSE(check(R"({"ok": true, "update_available": true})").has_value());  // no "latest"
    EXPECT_FALSE(check(R"({"ok": false, "update_available": true, "latest": {}})").has_value());
    // A string is not a boolean: with "latest" present the check still returns a value, but one
    // that says no update is available.
    EXPECT_FALSE(check(R"({"ok": true, "update_available": "true", "latest": {}})")->available);

    UpdateNotifier store(prefs, ServerApi(server.base()));
    store.dismiss("1.2.0");
    EXPECT_EQ(prefs.values.value("update.dismissed").toString(), "1.2.0");
    EXPECT_FALSE(check(offer).has_value());  // silenced
    // The inserted flag makes the same 1.2.0 mandatory, and a mandatory update gets through
    // although that version was just dismissed.
    EXPECT_TRUE(check(QByteArray(offer).replace("\"update_available\"", "\"mandatory\": true, \"update_available\""))->mandatory);

    // An update without a version is offered while nothing is stored, and silenced once dismissed.
    MemoryPreferences fresh;
    UpdateNotifier unversioned(fresh, ServerApi(server.base()));
    // An empty version must not equal "nothing stored", or an unversioned update would be silenced
    // before the user ever saw it.
    EXPECT_FALSE(unversioned.isDismissed(""));
    server.body = R"({"ok": true, "update_available": true, "latest": {"url": "https://example/dl"}})";
    std::optional<UpdateInfo> bare = wait(unversioned.check());
    ASSERT_TRUE(bare.has_value());
    EXPECT_TRUE(bare->available);
    unversioned.dismiss("");
    EXPECT_TRUE(unversioned.isDismissed(""));
    EXPECT_FALSE(wait(unversioned.check()).has_value());

    ServerApi nowhere("http://127.0.0.1:1/api/velarin/v1");  // nothing listens: the check is quietly empty
    UpdateNotifier offline(prefs, nowhere);
    EXPECT_FALSE(wait(offline.check()).has_value());
}

TEST(ServerApi, AServerThatNeverAnswersTimesOut) {
    QTcpServer silent;  // accepts, reads, never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    // Taking each connection without writing to it leaves the client waiting; the sockets are
    // children of the server and stay open until it is destroyed.
    QList<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] { held.append(silent.nextPendingConnection()); });
    ServerApi api(QStringLiteral("http://127.0.0.1:%1/api/velarin/v1").arg(silent.serverPort()), 100, 100);
    // Both time-outs shortened: the request ends soon after them.
    QElapsedTimer clock;
    clock.start();
    try {
        wait(api.request("GET", "check-update"));
        ADD_FAILURE() << "answered";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.code(), "network");
        // No HTTP response arrived, so there is no status to report.
        EXPECT_EQ(e.status(), 0);
    }
    EXPECT_LT(clock.elapsed(), 2500);
}

TEST(UpdateCheck, OnlyWebAddressesAreOpened) {
    EXPECT_TRUE(isWebUrl("https://example.com/dl"));
    EXPECT_TRUE(isWebUrl("HTTP://example.com"));
    // The last entry has an accepted scheme but no host, so the scheme alone is not enough.
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "", "https://"})
        EXPECT_FALSE(isWebUrl(bad)) << bad;
}

}  // namespace
