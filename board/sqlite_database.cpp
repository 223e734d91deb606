// The SQLite engine: one file, written in WAL mode with a full sync at each
// commit, so a committed upload survives a kill and a power cut, and readers
// never wait for the writer.
#include "database.h"

#include <sqlite3.h>

#include <map>

namespace board {

namespace {

// Owns one sqlite3 connection and its prepared statements, keyed by their text. The connection is
// opened without SQLite's own mutex, so an object may serve only one thread at a time.
class SqliteDatabase final : public Database {
public:
    explicit SqliteDatabase(const std::string& path)
    {
        const int rc = sqlite3_open_v2(path.c_str(), &db_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            // After a failed open SQLite may still return a handle that carries the message;
            // without one, only the code can be described. The handle is closed here because the
            // destructor does not run when the constructor throws.
            const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw StoreError(StoreError::Kind::Unavailable, "cannot open " + path + ": " + why);
        }
        // Extended codes let fail() tell a unique or primary-key violation apart from other
        // constraint failures.
        sqlite3_extended_result_codes(db_, 1);
        // A writer waits up to 10 s for another's commit before the request is
        // answered 503.
        sqlite3_busy_timeout(db_, 10000);
        // WAL lets readers go on during a write, FULL syncs each commit, and SQLite enforces
        // foreign keys only on connections that turn them on.
        execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON");
    }

    ~SqliteDatabase() override
    {
        // Statements must be finalized before the connection closes, or sqlite3_close refuses with
        // SQLITE_BUSY.
        for (auto& [sql, stmt] : statements_)
            sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }

    Engine engine() const override { return Engine::SQLite; }

    // Runs one or more statements separated by semicolons, with no parameters; the message SQLite
    // allocates is copied and freed before fail() throws.
    void execute(std::string_view sql) override
    {
        const std::string text(sql);
        char* message = nullptr;
        const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            const std::string why = message ? message : sqlite3_errstr(rc);
            sqlite3_free(message);
            fail(rc, why);
        }
    }

    Rows query(std::string_view sql, const std::vector<Value>& params) override
    {
        // One cached statement serves every call with this text, so its previous run and bindings
        // are cleared first.
        sqlite3_stmt* stmt = prepared(sql);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        // Parameters are written $1, $2 and so on, and each is looked up by name because SQLite
        // numbers them in order of first use. A name used twice, as $2 in placementIn's count,
        // counts once.
        if (sqlite3_bind_parameter_count(stmt) != int(params.size()))
            throw StoreError(StoreError::Kind::Failed, "the statement takes " +
                                                           std::to_string(sqlite3_bind_parameter_count(stmt)) +
                                                           " parameters, given " + std::to_string(params.size()));
        for (std::size_t i = 0; i < params.size(); ++i) {
            const std::string name = "$" + std::to_string(i + 1);
            const int index = sqlite3_bind_parameter_index(stmt, name.c_str());
            if (index == 0)
                throw StoreError(StoreError::Kind::Failed, "the statement does not use " + name);
            int rc = SQLITE_OK;
            const Value& v = params[i];
            // SQLITE_STATIC makes SQLite read the caller's bytes in place rather than copy them;
            // every step below happens while params is still alive.
            if (std::holds_alternative<std::monostate>(v))
                rc = sqlite3_bind_null(stmt, index);
            else if (const auto* n = std::get_if<std::int64_t>(&v))
                rc = sqlite3_bind_int64(stmt, index, *n);
            else if (const auto* s = std::get_if<std::string>(&v))
                rc = sqlite3_bind_text64(stmt, index, s->data(), s->size(), SQLITE_STATIC, SQLITE_UTF8);
            else
                rc = sqlite3_bind_blob64(stmt, index, std::get<Blob>(v).bytes.data(), std::get<Blob>(v).bytes.size(),
                                         SQLITE_STATIC);
            if (rc != SQLITE_OK)
                fail(rc, sqlite3_errmsg(db_));
        }
        Rows rows;
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE)
                break;
            // Any result other than a row or done, such as SQLITE_BUSY after the busy timeout,
            // resets the statement so the cache can reuse it, then throws.
            if (rc != SQLITE_ROW) {
                const std::string why = sqlite3_errmsg(db_);
                sqlite3_reset(stmt);
                fail(rc, why);
            }
            Row row;
            const int columns = sqlite3_column_count(stmt);
            row.values.reserve(std::size_t(columns));
            for (int c = 0; c < columns; ++c) {
                // The type comes from each stored value, not from the declared column type; a REAL
                // value falls to the default branch and comes back as its text form.
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_NULL:
                    row.values.emplace_back(std::monostate{});
                    break;
                case SQLITE_INTEGER:
                    row.values.emplace_back(std::int64_t(sqlite3_column_int64(stmt, c)));
                    break;
                case SQLITE_BLOB: {
                    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, c));
                    // A zero-length blob yields a null pointer, hence the empty fallback.
                    row.values.emplace_back(Blob{std::string(data ? data : "", std::size_t(sqlite3_column_bytes(stmt, c)))});
                    break;
                }
                default: {
                    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    row.values.emplace_back(std::string(data ? data : "", std::size_t(sqlite3_column_bytes(stmt, c))));
                }
                }
            }
            rows.push_back(std::move(row));
        }
        // Resetting after SQLITE_DONE ends the statement, so a finished SELECT does not keep its
        // read open.
        sqlite3_reset(stmt);
        return rows;
    }

    // IMMEDIATE takes the write lock at BEGIN, so a second writer waits here, up to the busy
    // timeout, instead of failing later when it upgrades from reading.
    void begin() override { execute("BEGIN IMMEDIATE"); }
    void commit() override { execute("COMMIT"); }
    // SQLite may already have rolled back on its own after some errors, so this checks for an open
    // transaction first; any failure of the ROLLBACK itself is ignored.
    void rollback() noexcept override
    {
        if (!sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool healthy() const override { return true; }

private:
    // Each distinct text is prepared once and flagged persistent for long reuse; a failed prepare
    // caches nothing and throws.
    sqlite3_stmt* prepared(std::string_view sql)
    {
        const std::string key(sql);
        if (auto it = statements_.find(key); it != statements_.end())
            return it->second;
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v3(db_, key.data(), int(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK)
            fail(rc, sqlite3_errmsg(db_));
        statements_.emplace(key, stmt);
        return stmt;
    }

    [[noreturn]] void fail(int rc, const std::string& why)
    {
        // The low byte of an extended code is its primary code; for example, SQLITE_BUSY_SNAPSHOT
        // reduces to SQLITE_BUSY.
        const int primary = rc & 0xFF;
        // Only unique and primary-key violations are Duplicate; other constraint failures, such as
        // a foreign key, fall through to Failed.
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
            throw StoreError(StoreError::Kind::Duplicate, why);
        // Lock contention, I/O errors, a full disk, an unopenable or read-only file and lack of
        // memory become Unavailable; every other code is Failed.
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_IOERR || primary == SQLITE_FULL ||
            primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY || primary == SQLITE_NOMEM)
            throw StoreError(StoreError::Kind::Unavailable, why);
        throw StoreError(StoreError::Kind::Failed, why);
    }

    sqlite3* db_ = nullptr;
    // Maps statement text to its prepared handle; the handles are owned here and finalized in the
    // destructor.
    std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
};

} // namespace

std::unique_ptr<Database> openSqlite(const std::string& path)
{
    return std::make_unique<SqliteDatabase>(path);
}

} // namespace board
