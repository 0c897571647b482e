#include "host/store/database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace velarin::store {
namespace {

constexpr int kBusyMilliseconds = 5000;

[[noreturn]] void fail(sqlite3* db, int code) {
    throw Error(code, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

void check(sqlite3* db, int code) {
    if (code != SQLITE_OK) fail(db, code);
}

// A file written by a later version of the program: read as it is, it could be misread.
class Newer : public std::runtime_error {
public:
    Newer() : std::runtime_error("newer") {}
};

}  // namespace

bool Error::damaged() const {
    // Extended result codes keep the primary code in their low byte: SQLITE_CORRUPT_INDEX is 779,
    // and 779 & 0xff is 11, which is SQLITE_CORRUPT.
    const int primary = code_ & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

Statement::Statement(Statement&& other) noexcept : db_(other.db_), statement_(other.statement_) {
    // The destructor of the moved-from object then finalizes null, which SQLite takes as nothing
    // to do, so the statement is finalized once.
    other.statement_ = nullptr;
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::bind(int index, std::int64_t value) {
    check(db_, sqlite3_bind_int64(statement_, index, value));
    return *this;
}

Statement& Statement::bind(int index, std::string_view blob) {
    // A zero-length blob, not NULL, for an empty text.
    static const char kNothing = 0;
    // SQLite binds NULL for a null pointer, which an empty view may hold. SQLITE_TRANSIENT makes
    // it copy the bytes at once, so the caller's text need not outlive this call.
    check(db_, sqlite3_bind_blob64(statement_, index, blob.empty() ? &kNothing : blob.data(), blob.size(), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bindNull(int index) {
    check(db_, sqlite3_bind_null(statement_, index));
    return *this;
}

bool Statement::step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    // Without this reset, the next bind on the statement would be refused with SQLITE_MISUSE.
    sqlite3_reset(statement_);
    fail(db_, code);
}

void Statement::run() {
    while (step()) {
    }
    reset();
}

void Statement::reset() { sqlite3_reset(statement_); }

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::string_view Statement::blob(int column) const {
    // The pointer is asked for before the size, as SQLite advises. It is null for a zero-length
    // blob as well as for NULL, so only isNull tells the two apart.
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return data != nullptr ? std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size)) : std::string_view();
}

bool Statement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

// The v2 form puts off the real closing until the last statement of the connection is finalized,
// and accepts a null handle.
Database::~Database() { sqlite3_close_v2(db_); }

Statement Database::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    check(db_, sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr));
    return Statement(db_, statement);
}

void Database::exec(std::string_view sql) {
    check(db_, sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, nullptr));
}

Database::Transaction::Transaction(Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Database::Transaction::~Transaction() {
    // Calls SQLite directly because Database::exec can throw, and an exception leaving a
    // destructor would end the program.
    if (!done_) sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Database::Transaction::commit() {
    db_.exec("COMMIT");
    // Reached only when COMMIT succeeded; if it threw, the destructor still rolls back.
    done_ = true;
}

std::unique_ptr<Database> Database::connect(const std::string& path, int version, std::string_view schema) {
    // Made here with its final mode, so it is never readable by others, not even for a moment; SQLite
    // gives its -wal and -shm files the mode of the database.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A file already there makes the open above fail with EEXIST and is used as it is. SQLite is
    // not given SQLITE_OPEN_CREATE below, so it never makes the file itself with another mode.
    if (fd >= 0) ::close(fd);
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX, nullptr);
    // Owned before the result is looked at: SQLite usually gives a handle even when opening fails,
    // and that handle must be closed too. It is still open when fail reads its error text.
    std::unique_ptr<Database> db(new Database(raw, path));
    if (opened != SQLITE_OK) fail(raw, opened);
    sqlite3_busy_timeout(raw, kBusyMilliseconds);
    sqlite3_extended_result_codes(raw, 1);

    auto userVersion = [&db] {
        Statement read = db->prepare("PRAGMA user_version");
        return read.step() ? read.integer(0) : 0;
    };
    if (userVersion() > version) throw Newer();
    // Takes effect only on a file without tables yet, and must come before write-ahead mode writes its
    // first page: space freed later can then be given back (PRAGMA incremental_vacuum).
    db->exec("PRAGMA auto_vacuum=INCREMENTAL");
    db->exec("PRAGMA journal_mode=WAL");
    db->exec("PRAGMA synchronous=NORMAL");
    db->exec("PRAGMA foreign_keys=ON");
    // A new file answers 0, so with version 1 the schema is run; a file already at 1 skips the
    // write transaction altogether.
    if (userVersion() < version) {
        Transaction made(*db);
        // Another process may have made it meanwhile.
        const std::int64_t now = userVersion();
        if (now > version) throw Newer();
        if (now < version) {
            db->exec(schema);
            // The version is part of the same transaction as the schema, so a failure between the
            // two leaves neither behind.
            db->exec("PRAGMA user_version=" + std::to_string(version));
        }
        made.commit();
    }
    return db;
}

Database::Pair Database::openPair(const std::string& folder, const std::string& name, int version,
                                 std::string_view schema, const std::function<void(const std::string&)>& notice) {
    Pair pair;
    for (std::unique_ptr<Database>* one : {&pair.writer, &pair.reader}) {
        Opened opened = open(folder, name, version, schema);
        if (!opened.notice.empty() && notice) notice(opened.notice);
        // Returning an empty Pair also closes a writer that was opened before the reader failed.
        if (!opened.database) return {};
        *one = std::move(opened.database);
    }
    return pair;
}

Database::Opened Database::open(const std::string& folder, const std::string& name, int version, std::string_view schema) {
    Opened out;
    // A folder that cannot be made (a read-only home) means nothing is remembered; the scans asked for
    // do not suffer from it, so nothing is said.
    if (!makePrivateFolder(folder)) return out;
    const std::string path = folder + "/" + name;
    std::string why;
    try {
        out.database = connect(path, version, schema);
        return out;
    } catch (const Newer&) {
        why = "newer";
    } catch (const Error& e) {
        if (!e.damaged()) return out;  // not ours to read, or busy beyond the timeout: as above
        why = "damaged";
    }
    const std::string aside = setAside(path, why);
    if (aside.empty()) {
        out.notice = "velarin: " + path + " cannot be read and cannot be moved aside; nothing is remembered";
        return out;
    }
    out.notice = "velarin: " + path +
                 (why == "newer" ? " was written by a newer version" : " is damaged") + "; moved to " + aside +
                 " and started afresh";
    // The path is free now, so this makes a new file. There is no third try: a failure leaves the
    // database null and only lengthens the notice.
    try {
        out.database = connect(path, version, schema);
    } catch (const std::exception& e) {
        out.notice += "; but the new one cannot be opened either (" + std::string(e.what()) + ")";
    }
    return out;
}

// Works from the deepest folder upwards: for "/a/b/c" where only "/a" exists, it calls itself for
// "/a/b", which finds "/a" and makes "b", and then makes "c". A folder that exists is accepted
// without touching its mode.
bool makePrivateFolder(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    const std::size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makePrivateFolder(folder.substr(0, slash))) return false;
    // EEXIST is no failure, since another process may have made the folder after the first stat;
    // the last stat settles whether it really is a folder.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string setAsideDamaged(const std::string& path) {
    const std::string aside = setAside(path, "damaged");
    return "velarin: " + path + " is damaged; " + (aside.empty() ? "it could not be moved aside" : "moved to " + aside) +
           " and started afresh";
}

std::string setAside(const std::string& path, std::string_view why) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &local);
    const std::string aside = path + "." + std::string(why) + "-" + stamp;
    // The database itself goes first, so when it cannot be moved its companion files stay beside
    // it.
    if (::rename(path.c_str(), aside.c_str()) != 0) return {};
    // The log must follow its database, or it would lie beside the fresh one under the name SQLite
    // looks for. "hashes.db-wal" becomes "hashes.db.damaged-TIME-wal", which still matches the
    // renamed database.
    for (const char* part : {"-wal", "-shm"}) {
        const std::string from = path + part;
        if (::access(from.c_str(), F_OK) == 0) ::rename(from.c_str(), (aside + part).c_str());
    }
    return aside;
}

}  // namespace velarin::store
