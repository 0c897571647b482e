// What the window saves of a scan: CSV that spreadsheets read back field for field, and JSON that is
// exactly the command line's --json for the same answer.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/core/export/exports.h"
#include "app/features/disk/disk_page.h"
#include "app/features/duplicates/duplicates_page.h"
#include "app/features/large/large_files_page.h"
#include "app/views/ui/export_button.h"
#include "protocol/answer_json.h"
#include "tests/app/screen_fixture.h"

using namespace velarin::app;
using namespace velarin::app::test;
namespace protocol = velarin::protocol;

namespace {

// Reads CSV as RFC 4180 has it: records end in CRLF, a quoted field may hold commas, CR, LF and doubled
// quotes. Fails the test on anything else.
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
    std::size_t i = 0;
    bool quoted = false, wasQuoted = false;
    while (i < text.size()) {
        const char c = text[i];
        std::string& field = records.back().back();
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', i += 2;
            else if (c == '"') quoted = false, ++i;
            else field += c, ++i;
        } else if (c == '"') {
            EXPECT_TRUE(field.empty() && !wasQuoted) << "a quote inside an unquoted field at " << i;
            quoted = wasQuoted = true;
            ++i;
        } else if (c == ',') {
            records.back().emplace_back();
            wasQuoted = false;
            ++i;
        } else if (c == '\r') {
            EXPECT_EQ(text.substr(i, 2), "\r\n") << "a bare CR outside quotes at " << i;
            records.emplace_back(1);
            wasQuoted = false;
            i += 2;
        } else {
            EXPECT_NE(c, '\n') << "a bare LF outside quotes at " << i;
            field += c;
            ++i;
        }
    }
    EXPECT_FALSE(quoted) << "an open quote at the end";
    EXPECT_EQ(records.back(), std::vector<std::string>{""}) << "the last record ends in CRLF";
    records.pop_back();
    return records;
}

// Names a user's disk may hold.
const std::vector<std::string> kOddNames = {
    "plain.mp4", "a,b.mp4", "say \"hi\".mp4", "two\nlines.mp4", "cr\rhere", "\"", ",", " spaced ", "\xff\xfe-not-utf8",
    "جدول.xlsx", "=SUM(A1)",
};

// What a spreadsheet shows for a name: the name, with an apostrophe in front when it would run it.
std::string asText(const std::string& name) {
    return !name.empty() && std::string("=+-@\t\r").find(name.front()) != std::string::npos ? "'" + name : name;
}

TEST(ExportCsv, OddNamesReadBackFieldForField) {
    std::vector<FileItem> files;
    std::vector<DuplicateGroup> groups;
    DiskNode root{"d", "/d", 0, 0, true, false, {}};
    for (std::size_t k = 0; k < kOddNames.size(); ++k) {
        FileItem f;
        f.path = "/d/" + kOddNames[k];
        f.name = kOddNames[k];
        f.size = 1000 + static_cast<std::int64_t>(k);
        f.modified = k == 0 ? 0 : 1700000000;
        f.ext = "mp4";
        files.push_back(f);
        groups.push_back({f.size, f.size, "ab" + std::to_string(k), {f, f}});
        root.children.push_back({f.name, f.path, f.size, 1, false, false, {}});
        root.size += f.size;
        root.files += 1;
    }
    files[1].onDisk = 4096;
    root.children.push_back({"…", "", 7, 0, false, true, {}});

    const auto large = parseCsv(exports::largeFilesCsv(files));
    ASSERT_EQ(large.size(), files.size() + 1);
    EXPECT_EQ(large[0], (std::vector<std::string>{"path", "name", "type", "size", "size_on_disk", "modified"}));
    for (std::size_t k = 0; k < files.size(); ++k) {
        SCOPED_TRACE(kOddNames[k]);
        ASSERT_EQ(large[k + 1].size(), 6u);
        EXPECT_EQ(large[k + 1][0], files[k].path);
        EXPECT_EQ(large[k + 1][1], asText(kOddNames[k]));
        EXPECT_EQ(large[k + 1][3], std::to_string(files[k].size));
        EXPECT_EQ(large[k + 1][4], k == 1 ? "4096" : std::to_string(files[k].size));
        EXPECT_EQ(large[k + 1][5], k == 0 ? "" : "2023-11-14T22:13:20Z");
    }

    const auto dupes = parseCsv(exports::duplicatesCsv(groups));
    ASSERT_EQ(dupes.size(), 2 * groups.size() + 1);
    EXPECT_EQ(dupes[0], (std::vector<std::string>{"group", "hash", "size", "wasted", "path", "name", "modified"}));
    for (std::size_t k = 0; k < groups.size(); ++k)
        for (std::size_t copy = 0; copy < 2; ++copy) {
            const auto& record = dupes[1 + 2 * k + copy];
            EXPECT_EQ(record[0], std::to_string(k + 1));
            EXPECT_EQ(record[4], "/d/" + kOddNames[k]);
            EXPECT_EQ(record[5], asText(kOddNames[k]));
        }

    const auto disk = parseCsv(exports::diskTreeCsv(root));
    ASSERT_EQ(disk.size(), root.children.size() + 2);
    EXPECT_EQ(disk[0], (std::vector<std::string>{"path", "name", "kind", "level", "size_on_disk", "files", "complete"}));
    EXPECT_EQ(disk[1], (std::vector<std::string>{"/d", "d", "folder", "0", std::to_string(root.size), std::to_string(root.files), "yes"}));
    for (std::size_t k = 0; k < kOddNames.size(); ++k) EXPECT_EQ(disk[k + 2][1], asText(kOddNames[k]));
    EXPECT_EQ(disk.back(), (std::vector<std::string>{"", "…", "other", "1", "7", "0", "yes"}));
}

// A cell that starts like a formula is written as text, whatever column it is in and however it is
// quoted; one that only holds such a sign further in is left as it is.
TEST(ExportCsv, ACellASpreadsheetWouldRunIsWrittenAsText) {
    const std::pair<std::string, std::string> cases[] = {
        {"=SUM(A1)", "'=SUM(A1)"},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"+1+cmd|' /C calc'!A0", "'+1+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},
        {"@SUM(1)", "'@SUM(1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"=1,2", "\"'=1,2\""},
        {"a=b", "a=b"},
        {" =1", " =1"},
        {"'=1", "'=1"},
        {"", ""},
        {"/d/=x", "/d/=x"},
    };
    for (const auto& [text, written] : cases) EXPECT_EQ(exports::csvField(text), written) << text;

    // Through every export: the name and the kind of a file both reach the spreadsheet as text.
    FileItem f;
    f.path = "/d/=cmd.csv";
    f.name = "=cmd.csv";
    f.ext = "-x";
    f.size = 7;
    const auto large = parseCsv(exports::largeFilesCsv({f}));
    ASSERT_EQ(large.size(), 2u);
    EXPECT_EQ(large[1][0], "/d/=cmd.csv");
    EXPECT_EQ(large[1][1], "'=cmd.csv");
    EXPECT_EQ(large[1][2], "'-x");
    const auto dupes = parseCsv(exports::duplicatesCsv({{7, 7, "+h", {f, f}}}));
    ASSERT_EQ(dupes.size(), 3u);
    EXPECT_EQ(dupes[1][1], "'+h");
    EXPECT_EQ(dupes[1][5], "'=cmd.csv");
    const auto disk = parseCsv(exports::diskTreeCsv({"@root", "/d", 7, 1, true, false, {}}));
    ASSERT_EQ(disk.size(), 2u);
    EXPECT_EQ(disk[1][1], "'@root");
}

// JSON holds Unicode only. A name that is not UTF-8 is written as the terminal's --json writes it, each
// bad byte as U+FFFD; the CSV keeps its bytes.
TEST(ExportJson, ANameThatIsNotUtf8IsWrittenAsTheTerminalWritesIt) {
    ScanState<std::vector<FileItem>> state;
    FileItem f;
    f.path = "/d/\xff\xfe-x";
    f.name = "\xff\xfe-x";
    f.size = 1;
    state.result = std::make_shared<const std::vector<FileItem>>(std::vector<FileItem>{f});
    const std::string json = exports::largeFiles(state, exports::Format::json);
    EXPECT_EQ(json, protocol::answerJson(protocol::encode(exports::largeFilesAnswer(state))));
    EXPECT_NE(json.find("\"/d/\\ufffd\\ufffd-x\""), std::string::npos) << json;
    EXPECT_EQ(json.find('\xff'), std::string::npos);
    const auto csv = parseCsv(exports::largeFiles(state, exports::Format::csv));
    ASSERT_EQ(csv.size(), 2u);
    EXPECT_EQ(csv[1][0], f.path);
}

class Exports : public Screens {
protected:
    Exports() {
        EXPECT_TRUE(dir.isValid());
        setExportChooser([this](QWidget*, const QString& suggested) -> std::optional<ExportTarget> {
            suggestions.push_back(suggested);
            if (!next) return std::nullopt;
            return std::exchange(next, std::nullopt);
        });
    }
    ~Exports() override { setExportChooser({}); }
    static std::string read(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return "<missing>";
        return f.readAll().toStdString();
    }
    ExportButton* button() {
        for (ExportButton* b : page->findChildren<ExportButton*>())
            if (b->isVisibleTo(page)) return b;
        return nullptr;
    }
    // Presses the visible export button as a screen reader does.
    void press() {
        ExportButton* b = button();
        ASSERT_NE(b, nullptr);
        QAccessible::queryAccessibleInterface(b)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        settle();
    }
    QTemporaryDir dir;
    std::optional<ExportTarget> next;
    std::vector<QString> suggestions;
};

protocol::Unreadable unreadable() { return {2, {{"/d/locked", "Permission denied"}}}; }

// The JSON saved from each screen is the --json text of the host's own answer, version first, also after
// the store has read it into its records.
TEST_F(Exports, TheJsonIsTheCommandLinesForTheSameAnswer) {
    protocol::LargeFiles large;
    FileItem sparse;
    sparse.path = "/d/disk \"image\".img";
    sparse.name = "disk \"image\".img";
    sparse.size = 5'000'000;
    sparse.onDisk = 4096;
    sparse.ext = "img";
    sparse.modified = 1700000000;
    sparse.keys = FileItem::kExt | FileItem::kModified;
    large.items = {sparse};
    large.scanned = 41;
    large.matched = 1;
    large.hiddenSkipped = 3;
    large.unreadable = unreadable();
    large.cancelled = true;
    host.answers["scanLargeFiles"] = protocol::encode(large);
    stores.largeFiles().scan("/d", 1);
    settle();
    const std::string json = exports::largeFiles(stores.largeFiles().state(), exports::Format::json);
    EXPECT_EQ(json, protocol::answerJson(protocol::encode(large)));
    EXPECT_EQ(json.rfind("{\"version\":\"" + std::string(protocol::programVersion()) + "\",\"cancelled\":true,", 0), 0u) << json;
    EXPECT_NE(json.find("\"onDisk\":4096"), std::string::npos);

    protocol::Duplicates dupes;
    FileItem copy;
    copy.path = "/d/a";
    copy.name = "a";
    copy.size = 2'000'000;
    copy.modified = 5;
    copy.keys = FileItem::kModified;
    FileItem other = copy;
    other.path = "/d/b";
    other.name = "b";
    dupes.groups = {{2'000'000, 2'000'000, std::string(64, 'e'), {copy, other}}};
    dupes.wasted = 2'000'000;
    dupes.scanned = 9;
    dupes.unreadable = unreadable();
    host.answers["scanDuplicates"] = protocol::encode(dupes);
    stores.duplicates().scan("/d");
    settle();
    EXPECT_EQ(exports::duplicates(stores.duplicates().state(), exports::Format::json), protocol::answerJson(protocol::encode(dupes)));

    protocol::DiskUsage usage;
    usage.root = {"d", "/d", 30, 2, true, false, {{"x", "/d/x", 20, 1, false, false, {}}, {"…", "", 10, 0, false, true, {}}}};
    usage.root.keys = protocol::DiskNode::kChildren;
    usage.root.children[0].keys = protocol::DiskNode::kChildren;
    usage.root.children[1].keys = protocol::DiskNode::kChildren | protocol::DiskNode::kIsOther;
    usage.scanned = 2;
    usage.unreadable = unreadable();
    host.answers["analyzeDisk"] = protocol::encode(usage);
    stores.disk().analyze("/d");
    settle();
    EXPECT_EQ(exports::diskTree(stores.disk().state(), exports::Format::json), protocol::answerJson(protocol::encode(usage)));

    // After a delete the export holds what is left, and the waste adds up again.
    stores.duplicates().setSelected(OrderedSet{"/d/b"});
    host.answers["deleteItems"] = wire::Map{{"freed", 2'000'000}};
    (void)stores.duplicates().deleteSelected(false);
    settle();
    const std::string after = exports::duplicates(stores.duplicates().state(), exports::Format::json);
    EXPECT_EQ(after.find("\"/d/b\""), std::string::npos);
    EXPECT_NE(after.find("\"wasted\":0"), std::string::npos) << after;
}

// Each screen's "Export…" shows with a result, asks where, writes the chosen format whole, and says
// where it went; a cancelled dialog writes nothing, a folder that is not there is said in a toast.
TEST_F(Exports, TheButtonWritesWhatTheDialogChose) {
    host.answers["scanLargeFiles"] = wire::Map{{"items", wire::List{file("/d/a,b.mp4", 300'000'000, "mp4")}}};
    LargeFilesPage& large = open<LargeFilesPage>();
    EXPECT_EQ(button(), nullptr) << "nothing to export before a scan";
    large.startScan();
    settle();
    ASSERT_NE(button(), nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button())->text(QAccessible::Name), context.tr("common.export"));

    // A folder that is not there: nothing written, and the toast says why.
    const QString nowhere = dir.filePath("missing/list.csv");
    next = ExportTarget{nowhere, exports::Format::csv};
    press();
    EXPECT_FALSE(QFile::exists(nowhere));
    EXPECT_TRUE(context.toasts().current().value_or("").startsWith(
        context.tr("common.exportFailed", {{"path", nowhere}, {"reason", ""}})));
    EXPECT_EQ(suggestions.front(), "large-files");

    struct Case {
        QString file;
        exports::Format filter;
        exports::Format written;
    };
    const Case cases[] = {
        {"list.csv", exports::Format::csv, exports::Format::csv},
        {"list.JSON", exports::Format::csv, exports::Format::json},  // the name's extension wins
        {"list", exports::Format::json, exports::Format::json},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(c.file);
        next = ExportTarget{path, exportFormatOf(path, c.filter)};
        const std::size_t toasts = context.toasts().waiting();
        press();
        EXPECT_EQ(read(path), exports::largeFiles(stores.largeFiles().state(), c.written)) << c.file.toStdString();
        EXPECT_EQ(context.toasts().waiting(), toasts + 1) << "where it went is said";
    }

    const std::size_t before = QDir(dir.path()).entryList(QDir::Files).size();
    const std::size_t toasts = context.toasts().waiting();
    press();  // cancelled
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), before);
    EXPECT_EQ(context.toasts().waiting(), toasts);
    delete std::exchange(page, nullptr);

    // The duplicates and the disk screens have theirs, named for what they hold.
    host.answers["scanDuplicates"] = wire::Map{{"groups", wire::List{group({file("/d/x", 2'000'000), file("/d/y", 2'000'000)})}}};
    stores.duplicates().scan("/d");
    settle();
    open<DuplicatesPage>();
    next = ExportTarget{dir.filePath("groups.csv"), exports::Format::csv};
    press();
    EXPECT_EQ(read(dir.filePath("groups.csv")), exports::duplicates(stores.duplicates().state(), exports::Format::csv));
    EXPECT_EQ(suggestions.back(), "duplicates");
    delete std::exchange(page, nullptr);

    host.answers["analyzeDisk"] = wire::Map{{"name", "d"}, {"path", "/d"}, {"size", 5}, {"files", 1}, {"isDir", true},
                                            {"children", wire::List{}}};
    stores.disk().analyze("/d");
    settle();
    open<DiskAnalyzerPage>();
    next = ExportTarget{dir.filePath("tree.json"), exports::Format::json};
    press();
    EXPECT_EQ(read(dir.filePath("tree.json")), exports::diskTree(stores.disk().state(), exports::Format::json));
    EXPECT_EQ(suggestions.back(), "disk-usage");
}

}  // namespace
