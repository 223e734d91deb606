#include "database.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace board {

namespace {

[[noreturn]] void wrongType(std::size_t column, const char* wanted)
{
    throw StoreError(StoreError::Kind::Failed,
                     "column " + std::to_string(column) + " is not " + wanted);
}

const Value& at(const Row& row, std::size_t column)
{
    if (column >= row.values.size())
        throw StoreError(StoreError::Kind::Failed, "no column " + std::to_string(column));
    return row.values[column];
}

// "scheme://user:secret@host/db?password=secret" -> the same with each secret "***".
std::string maskPassword(const std::string& uri)
{
    std::string shown = uri;
    const auto scheme = shown.find("://");
    if (scheme != std::string::npos) {
        const auto authority = scheme + 3;
        const auto end = shown.find_first_of("/?", authority);
        const auto at = shown.rfind('@', end == std::string::npos ? shown.size() : end);
        if (at != std::string::npos && at > authority) {
            const auto colon = shown.find(':', authority);
            if (colon != std::string::npos && colon < at)
                shown.replace(colon + 1, at - colon - 1, "***");
        }
    }
    for (std::size_t from = 0;;) {
        const auto key = shown.find("password=", from);
        if (key == std::string::npos)
            break;
        const auto value = key + 9;
        const auto end = shown.find('&', value);
        shown.replace(value, (end == std::string::npos ? shown.size() : end) - value, "***");
        from = value + 3;
    }
    return shown;
}

// Makes the folders of a path that are missing, each readable by its owner alone.
bool makeFolders(const std::string& folder)
{
    if (folder.empty())
        return true;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const auto slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash)))
        return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

bool Row::isNull(std::size_t column) const
{
    return std::holds_alternative<std::monostate>(at(*this, column));
}

std::int64_t Row::integer(std::size_t column) const
{
    const Value& v = at(*this, column);
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return *i;
    wrongType(column, "an integer");
}

const std::string& Row::text(std::size_t column) const
{
    const Value& v = at(*this, column);
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    wrongType(column, "text");
}

const std::string& Row::blob(std::size_t column) const
{
    const Value& v = at(*this, column);
    if (const auto* b = std::get_if<Blob>(&v))
        return b->bytes;
    wrongType(column, "bytes");
}

std::optional<DatabaseUrl> parseDatabaseUrl(const std::string& text, std::string* why)
{
    auto fail = [&](const std::string& reason) -> std::optional<DatabaseUrl> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (text.empty())
        return fail("the database is empty");
    if (text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0)
        return DatabaseUrl{Engine::PostgreSQL, text, maskPassword(text)};
    std::string path = text;
    if (path.rfind("sqlite:", 0) == 0) {
        path = path.substr(7);
        if (path.rfind("//", 0) == 0)
            path = path.substr(2); // sqlite:///abs/path
    } else if (path.find("://") != std::string::npos) {
        return fail("unknown kind of database: " + text.substr(0, text.find("://") + 3) +
                    " (postgresql://, sqlite: or a file path)");
    }
    if (path.empty())
        return fail("no SQLite file given");
    return DatabaseUrl{Engine::SQLite, path, "sqlite:" + path};
}

std::unique_ptr<Database> openDatabase(const DatabaseUrl& url)
{
    if (url.engine == Engine::PostgreSQL)
        return openPostgres(url.target);
    const auto slash = url.target.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(url.target.substr(0, slash)))
        throw StoreError(StoreError::Kind::Unavailable,
                         "cannot make the folder of " + url.target + ": " + std::strerror(errno));
    // A new file is the owner's alone (SQLite gives its journal files the same mode).
    const int fd = ::open(url.target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw StoreError(StoreError::Kind::Unavailable, "cannot open " + url.target + ": " + std::strerror(errno));
    ::close(fd);
    return openSqlite(url.target);
}

} // namespace board
