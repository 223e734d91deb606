#pragma once
// The one interface the board keeps its data through, and its two engines:
// SQLite (one file, the embedded default) and PostgreSQL (any number of board
// processes share one server). Both take the same SQL: one statement at a
// time, parameters written $1, $2, ... and always bound, never pasted into the
// text. A connection is used by one thread at a time (ConnectionPool hands
// them out).
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace board {

// Bytes kept as they are (a BLOB in SQLite, a bytea in PostgreSQL).
struct Blob {
    std::string bytes;
    bool operator==(const Blob&) const = default;
};

// NULL, a 64-bit integer, UTF-8 text or bytes.
using Value = std::variant<std::monostate, std::int64_t, std::string, Blob>;

class StoreError : public std::runtime_error {
public:
    enum class Kind {
        Unavailable, // the database cannot be reached or is busy: try again later (503)
        Duplicate,   // a unique key is taken
        Failed,      // anything else: a fault of the board or of the data
    };
    StoreError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

struct Row {
    std::vector<Value> values;

    bool isNull(std::size_t column) const;
    std::int64_t integer(std::size_t column) const;
    const std::string& text(std::size_t column) const;
    const std::string& blob(std::size_t column) const;
};
using Rows = std::vector<Row>;

enum class Engine { SQLite, PostgreSQL };

class Database {
public:
    virtual ~Database() = default;
    virtual Engine engine() const = 0;
    // Statements without parameters, separated by semicolons (the schema).
    virtual void execute(std::string_view sql) = 0;
    // One statement with its parameters; the rows it returns. The statement is
    // prepared once per connection and kept.
    virtual Rows query(std::string_view sql, const std::vector<Value>& params = {}) = 0;
    // A transaction that will write: SQLite takes the write lock at once, so
    // two writers never deadlock on an upgrade.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
    // False once the connection is known to be lost: it is then dropped, not
    // used again.
    virtual bool healthy() const = 0;
};

// Where the data lives, from the command line: "postgresql://user@host:port/db"
// (or "postgres://"), "sqlite:PATH" or a plain file path.
struct DatabaseUrl {
    Engine engine = Engine::SQLite;
    std::string target; // the SQLite file, or the libpq connection URI
    std::string shown;  // the same for logs, a password replaced by "***"
};

// The URL, or nothing with the reason in *why.
std::optional<DatabaseUrl> parseDatabaseUrl(const std::string& text, std::string* why);

// Opens a connection (throws StoreError: Unavailable when the server cannot be
// reached). A new SQLite file is made readable by its owner alone, its folder
// made when missing.
std::unique_ptr<Database> openDatabase(const DatabaseUrl& url);

// Runs f inside a write transaction: committed when f returns, rolled back
// when it throws.
template <class F>
auto inTransaction(Database& db, F&& f) -> decltype(f())
{
    db.begin();
    try {
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            db.commit();
        } else {
            auto result = f();
            db.commit();
            return result;
        }
    } catch (...) {
        db.rollback();
        throw;
    }
}

// Opened in sqlite_database.cpp and postgres_database.cpp.
std::unique_ptr<Database> openSqlite(const std::string& path);
std::unique_ptr<Database> openPostgres(const std::string& uri);

} // namespace board
