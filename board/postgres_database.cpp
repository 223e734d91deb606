// The PostgreSQL engine, through libpq: statements are prepared once per
// connection and run with their parameters bound (bytes in binary), and each
// failure is told apart by its SQLSTATE: a lost or refused connection, a server
// shutting down or out of resources is Unavailable (the request is answered
// 503 and the connection dropped), a unique key taken is Duplicate.
#include "database.h"

#include <libpq-fe.h>

#include <cstring>
#include <map>

namespace board {

namespace {

// Type numbers of the columns the board reads (pg_type.h).
constexpr Oid ByteaOid = 17, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, OidOid = 26;

// Drops the trailing newlines and spaces that libpq messages end with; a null message gives an
// empty string.
std::string trimmed(const char* message)
{
    std::string s = message ? message : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Wraps one libpq connection. The prepared statements for that connection are cached by their SQL
// text.
class PostgresDatabase final : public Database {
public:
    explicit PostgresDatabase(const std::string& uri)
    {
        // Defaults first: what the URI says overrides them.
        const char* keys[] = {"connect_timeout", "application_name", "options", "keepalives_idle", "dbname", nullptr};
        const char* values[] = {"5", "zorvakboard", "-c statement_timeout=15000", "30", uri.c_str(), nullptr};
        // The final argument 1 makes libpq read the "dbname" value, the URI, as a full connection
        // string whose settings override the earlier keys. The defaults set a 5-second connect
        // timeout and a 15000 ms statement timeout.
        conn_ = PQconnectdbParams(keys, values, 1);
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            const std::string why = conn_ ? trimmed(PQerrorMessage(conn_)) : "out of memory";
            // The failed connection is freed here because no destructor runs for a constructor
            // that throws.
            PQfinish(conn_);
            conn_ = nullptr;
            throw StoreError(StoreError::Kind::Unavailable, "cannot connect to PostgreSQL: " + why);
        }
        // Server notices are discarded, and the SET below also stops the server from sending those
        // below warning level.
        PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
        run("SET client_min_messages = warning");
    }

    ~PostgresDatabase() override { PQfinish(conn_); }

    Engine engine() const override { return Engine::PostgreSQL; }

    void execute(std::string_view sql) override
    {
        const std::string text(sql);
        // PQexec takes no parameters but may run several statements in one text. The copy supplies
        // the terminating null that string_view lacks.
        PGresult* res = PQexec(conn_, text.c_str());
        check(res);
        PQclear(res);
    }

    Rows query(std::string_view sql, const std::vector<Value>& params) override
    {
        // The statement is prepared once for each distinct SQL text; later calls reuse its name.
        const std::string& name = prepared(sql, int(params.size()));
        // texts holds the decimal forms of integers until PQexecPrepared returns. It is sized up
        // front so it never reallocates, which keeps the pointers in data valid. Strings and blobs
        // point straight into params.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> data(params.size());
        // A length and format of 0 mean a text parameter, and a null pointer in data means SQL
        // NULL. Only blobs are sent in binary (format 1) with an explicit length.
        std::vector<int> lengths(params.size()), formats(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            const Value& v = params[i];
            if (std::holds_alternative<std::monostate>(v)) {
                data[i] = nullptr;
            } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
                texts[i] = std::to_string(*n);
                data[i] = texts[i].c_str();
            } else if (const auto* s = std::get_if<std::string>(&v)) {
                data[i] = s->c_str();
            } else {
                const std::string& b = std::get<Blob>(v).bytes;
                data[i] = b.data();
                lengths[i] = int(b.size());
                formats[i] = 1;
            }
        }
        PGresult* res = PQexecPrepared(conn_, name.c_str(), int(params.size()), data.data(), lengths.data(),
                                       formats.data(), 0);
        check(res);
        Rows rows;
        const int n = PQntuples(res), columns = PQnfields(res);
        rows.reserve(std::size_t(n));
        for (int r = 0; r < n; ++r) {
            Row row;
            row.values.reserve(std::size_t(columns));
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(res, r, c)) {
                    row.values.emplace_back(std::monostate{});
                    continue;
                }
                const char* text = PQgetvalue(res, r, c);
                // The column's type chooses the Value: the integer types and oid become int64,
                // bytea becomes a Blob, and anything else becomes a string of the exact length
                // libpq reports.
                switch (PQftype(res, c)) {
                case Int2Oid:
                case Int4Oid:
                case Int8Oid:
                case OidOid:
                    row.values.emplace_back(std::int64_t(std::strtoll(text, nullptr, 10)));
                    break;
                case ByteaOid: {
                    std::size_t length = 0;
                    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
                    if (!bytes) {
                        // The result is freed before throwing because nothing else on this path
                        // frees it.
                        PQclear(res);
                        throw StoreError(StoreError::Kind::Failed, "cannot read a bytea column");
                    }
                    row.values.emplace_back(Blob{std::string(reinterpret_cast<char*>(bytes), length)});
                    PQfreemem(bytes);
                    break;
                }
                default:
                    row.values.emplace_back(std::string(text, std::size_t(PQgetlength(res, r, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        PQclear(res);
        return rows;
    }

    void begin() override { run("BEGIN"); }
    void commit() override { run("COMMIT"); }
    void rollback() noexcept override
    {
        // Rolls back only on a live connection with a transaction open or failed. The result is
        // discarded and errors are ignored, which keeps the call noexcept.
        if (conn_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE)
            PQclear(PQexec(conn_, "ROLLBACK"));
    }
    bool healthy() const override { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

private:
    void run(const char* sql)
    {
        PGresult* res = PQexec(conn_, sql);
        check(res);
        PQclear(res);
    }

    const std::string& prepared(std::string_view sql, int params)
    {
        const std::string key(sql);
        if (auto it = statements_.find(key); it != statements_.end())
            return it->second;
        // Names run "zb1", "zb2", and so on, counting the cached statements. A prepare that fails
        // throws in check before emplace, so its name is used again by the next prepare.
        const std::string name = "zb" + std::to_string(statements_.size() + 1);
        PGresult* res = PQprepare(conn_, name.c_str(), key.c_str(), params, nullptr);
        check(res);
        PQclear(res);
        // std::map references survive later insertions, so query can keep using the returned name.
        return statements_.emplace(key, name).first->second;
    }

    // Throws the failure a result holds (and frees it); returns for success.
    void check(PGresult* res)
    {
        // A null result, from out of memory or a lost connection, counts as a fatal error with no
        // SQLSTATE, which is classed Unavailable below.
        const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return;
        const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
        const std::string code = state ? state : "";
        const std::string why = res ? trimmed(PQresultErrorMessage(res)) : trimmed(PQerrorMessage(conn_));
        PQclear(res);
        // SQLSTATE 23505 is a unique violation, reported as Duplicate.
        if (code == "23505")
            throw StoreError(StoreError::Kind::Duplicate, why);
        // Connection exceptions (08), a server shutting down or refusing (57P),
        // out of resources (53), a transaction to retry (40001, 40P01), a
        // statement timed out (57014): none is the request's fault.
        const bool unavailable = code.empty() || code.rfind("08", 0) == 0 || code.rfind("57P", 0) == 0 ||
                                 code.rfind("53", 0) == 0 || code == "40001" || code == "40P01" || code == "57014" ||
                                 PQstatus(conn_) != CONNECTION_OK;
        // Every other failure is Failed, unless a code above or a connection that is no longer OK
        // makes it Unavailable.
        throw StoreError(unavailable ? StoreError::Kind::Unavailable : StoreError::Kind::Failed, why);
    }

    PGconn* conn_ = nullptr;
    // The cache maps SQL text to statement name, one entry for each statement prepared on this
    // connection.
    std::map<std::string, std::string, std::less<>> statements_;
};

} // namespace

std::unique_ptr<Database> openPostgres(const std::string& uri)
{
    return std::make_unique<PostgresDatabase>(uri);
}

} // namespace board
