#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace velarin::store {

// A failed SQLite call: its result code and text. `damaged()` when the file is not a database or is
// corrupt: the owner then sets the file aside and starts afresh.
class Error : public std::runtime_error {
public:
    Error(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }
    bool damaged() const;

private:
    int code_;
};

// One prepared statement. Values are always bound, never written into the SQL: a path may hold any byte.
// Texts are bound and read as blobs, so bytes that are not UTF-8 come back unchanged.
class Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    ~Statement();

    // Parameters count from 1, as in SQL.
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view blob);
    Statement& bindNull(int index);
    // True while a row is ready; false once done. Throws Error on failure.
    bool step();
    // Runs a statement that answers no rows, then makes it ready to run again.
    void run();
    // Clears the last run, keeping the bound values until they are bound again.
    void reset();
    std::int64_t integer(int column) const;
    // A view valid until the next step or reset.
    std::string_view blob(int column) const;
    bool isNull(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* statement_;
};

// One connection to a private database file, in write-ahead mode with a busy timeout, so that the window
// and a command in a terminal can use the same file at once.
class Database {
public:
    // What opening gave: the connection (none when the folder or the file cannot be made or opened) and,
    // when an old file was set aside, one line that says so.
    struct Opened {
        std::unique_ptr<Database> database;
        std::string notice;
    };

    // Opens `folder`/`name`, making the folder (0700) and the file (0600) when missing; modes already
    // there are left as they are. `schema` is run once on a new file, which then carries `version` as
    // its user_version. A file that is not a database, is damaged, or was written by a newer version
    // (a larger user_version) is renamed aside (name.damaged-TIME or name.newer-TIME) and a fresh one made.
    static Opened open(const std::string& folder, const std::string& name, int version, std::string_view schema);

    // Two connections to one file, made as `open` makes one: the writer first (which sets a damaged file
    // aside and makes the schema), then a reader for lookups that must not wait behind a write. Each line
    // opening gave goes to `notice`. Both or neither.
    struct Pair {
        std::unique_ptr<Database> writer;
        std::unique_ptr<Database> reader;
    };
    static Pair openPair(const std::string& folder, const std::string& name, int version, std::string_view schema,
                         const std::function<void(const std::string&)>& notice);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Statement prepare(std::string_view sql);
    // Runs SQL that takes no values (the schema, pragmas, BEGIN and COMMIT).
    void exec(std::string_view sql);
    const std::string& path() const { return path_; }

    // A write transaction, taken at once (BEGIN IMMEDIATE) so that two writers wait for each other
    // instead of failing half-way; rolled back unless committed.
    class Transaction {
    public:
        explicit Transaction(Database& db);
        ~Transaction();
        void commit();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

    private:
        Database& db_;
        bool done_ = false;
    };

private:
    Database(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    static std::unique_ptr<Database> connect(const std::string& path, int version, std::string_view schema);

    sqlite3* db_;
    std::string path_;
};

// Makes `folder` and any missing parents with mode 0700; answers false when it is not a folder after.
bool makePrivateFolder(const std::string& folder);

// Renames `path` (with its -wal and -shm files) aside as path.`why`-YYYYMMDDTHHMMSS; the new name, or
// empty when it could not be moved.
std::string setAside(const std::string& path, std::string_view why);

// Sets aside `path`, found damaged while in use, and answers the one line that says so.
std::string setAsideDamaged(const std::string& path);

}  // namespace velarin::store
