/*
 * Turns zorvakboard's command line into an Options value, checking each value as it is read and
 * reporting the first mistake as a sentence to show above the usage text. parseOptions walks the
 * arguments once and takes both --name=value and --name value forms. It hands each value to a
 * small parser (whole for bounded decimal numbers, parseListen, parseRateLimit, publicUrl), which
 * either fills the options or refuses. The database URL is parsed only after the loop, so the last
 * --database wins and the XDG data folder default applies when none is given.
 */
#include "options.h"

#include <cstdlib>

namespace board {

const char* const Usage =
    "Usage: zorvakboard [--listen ADDRESS:PORT] [--database URL] [--public-url URL]\n"
    "                   [--trust-proxy ADDRESS]... [--rate-limit WHAT=COUNT/SECONDS]...\n"
    "                   [--max-connections N] [--workers N] [--upload-workers N] [--io-threads N]\n"
    "                   [--header-timeout SECONDS] [--body-timeout SECONDS]\n"
    "       zorvakboard --help | --version\n"
    "\n"
    "Serves the Zorvak board: verified best times and shared courses.\n"
    "\n"
    "  --listen ADDRESS:PORT   where to listen (default 127.0.0.1:8270; [::1]:8270 for IPv6)\n"
    "  --database URL          postgresql://USER@HOST:PORT/DB, or an SQLite file (sqlite:PATH or\n"
    "                          PATH; default $XDG_DATA_HOME/Zorvak/board.sqlite). Keep a password\n"
    "                          in ~/.pgpass or PGPASSFILE, not in the URL\n"
    "  --public-url URL        the board's address as its users reach it (default: the listen address)\n"
    "  --trust-proxy ADDRESS   a reverse proxy whose X-Real-IP / X-Forwarded-For names the client\n"
    "  --rate-limit WHAT=COUNT/SECONDS\n"
    "                          players-per-address (default 10/3600), runs-per-player (120/3600),\n"
    "                          runs-per-address (600/3600), courses-per-address (30/3600);\n"
    "                          a COUNT of 0 turns the limit off\n"
    "  --max-connections N     open connections at most (default 512; 64 from one address)\n"
    "  --workers N             threads answering queries (default 8)\n"
    "  --upload-workers N      threads verifying uploads (default: one a processor core)\n"
    "  --io-threads N          threads reading and writing the connections (default 2)\n"
    "  --header-timeout SECONDS  time a request's head may take in all (default 10)\n"
    "  --body-timeout SECONDS  time a request's body may take in all (default 60)\n"
    "  -h, --help              show this help and exit\n"
    "  -v, --version           show the version and exit\n"
    "\n"
    "Logs one line a request to standard error. SIGTERM or SIGINT: the requests under\n"
    "way are answered, then the board exits with 0.\n";

namespace {

std::optional<long long> whole(const std::string& text, long long low, long long high)
{
    // The 12-digit cap keeps n * 10 + digit far inside long long, since the most it can reach is
    // 999,999,999,999. Empty text, signs, spaces and any other non-digit are refused.
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    // Both bounds are inclusive.
    if (n < low || n > high)
        return std::nullopt;
    return n;
}

bool parseListen(const std::string& text, ServerOptions& server)
{
    // The last colon splits off the port, so a bracketed IPv6 address keeps its own colons:
    // "[::1]:8270" gives "[::1]" and "8270". A colon at position 0 means an empty address and is
    // refused.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    std::string address = text.substr(0, colon);
    // Requiring more than two characters means "[]" is not taken as an empty address.
    if (address.size() > 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    else if (address.find(':') != std::string::npos)
        return false; // an IPv6 address is written in brackets
    if (address == "localhost")
        address = "127.0.0.1";
    // Port 0 is accepted here.
    const auto port = whole(text.substr(colon + 1), 0, 65535);
    if (!port)
        return false;
    server.address = address;
    server.port = static_cast<unsigned short>(*port);
    return true;
}

bool parseRateLimit(const std::string& text, RateLimits& limits)
{
    // Splits at the first '=' and the first '/': "runs-per-player=120/3600" gives
    // "runs-per-player", a count of 120 and 3600 seconds. A '/' before the '=' is refused.
    const auto eq = text.find('='), slash = text.find('/');
    if (eq == std::string::npos || slash == std::string::npos || slash < eq)
        return false;
    const std::string what = text.substr(0, eq);
    // A count of 0 is allowed, but the period must be at least one second.
    const auto count = whole(text.substr(eq + 1, slash - eq - 1), 0, 1'000'000'000);
    const auto seconds = whole(text.substr(slash + 1), 1, 10'000'000);
    if (!count || !seconds)
        return false;
    // A WHAT that matches none of the four names leaves limit null and refuses the option.
    RateLimit* limit = what == "players-per-address" ? &limits.playersPerAddress
                       : what == "runs-per-player"   ? &limits.runsPerPlayer
                       : what == "runs-per-address"  ? &limits.runsPerAddress
                       : what == "courses-per-address" ? &limits.coursesPerAddress
                                                       : nullptr;
    if (!limit)
        return false;
    *limit = {*count, *seconds};
    return true;
}

// http(s)://host[:port][/path], no query, no spaces or quotes; without its trailing slash.
std::optional<std::string> publicUrl(std::string text)
{
    // rfind from position 0 only tests for the prefix, so the text must begin with the scheme.
    if (text.rfind("http://", 0) != 0 && text.rfind("https://", 0) != 0)
        return std::nullopt;
    // Every byte up to and including space is refused, as are quotes, angle brackets, '?', '#',
    // backslash, DEL and every non-ASCII byte.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == '"' || c == '\'' || c == '<' || c == '>' || c == '?' ||
            c == '#' || c == '\\' || static_cast<unsigned char>(c) >= 0x7F)
            return std::nullopt;
    while (text.size() > 8 && text.back() == '/')
        text.pop_back();
    if (text.size() <= std::string("https://").size())
        return std::nullopt;
    return text;
}

std::string defaultDatabase()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string folder;
    // XDG_DATA_HOME counts only when it is an absolute path. Otherwise the folder is
    // $HOME/.local/share, or ./.local/share when HOME is unset or empty.
    if (data && data[0] == '/') {
        folder = data;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home && home[0] ? home : ".") + "/.local/share";
    }
    return folder + "/Zorvak/board.sqlite";
}

} // namespace

std::string listenUrl(const std::string& address, unsigned short port)
{
    const bool v6 = address.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

std::optional<Options> parseOptions(const std::vector<std::string>& arguments, std::string* why)
{
    Options o;
    // The default is worked out before the loop and is replaced by any --database value.
    std::string database = defaultDatabase();
    auto fail = [&](const std::string& reason) -> std::optional<Options> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i], value;
        bool inlineValue = false;
        // Only names starting with "--" are split at '=', so "-h=x" stays whole and is refused as
        // unknown.
        if (name.rfind("--", 0) == 0) {
            if (const auto eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
                inlineValue = true;
            }
        }
        // --help and --version take no value and do not stop the loop, so a later bad argument
        // still fails.
        if (name == "-h" || name == "--help") {
            o.help = true;
            continue;
        }
        if (name == "-v" || name == "--version") {
            o.version = true;
            continue;
        }
        static const char* const Valued[] = {"--listen",          "--database",        "--public-url",
                                             "--trust-proxy",     "--rate-limit",      "--max-connections",
                                             "--workers",         "--upload-workers",  "--header-timeout",
                                             "--body-timeout",    "--io-threads"};
        bool known = false;
        // The name is checked against the valued options before any value is consumed, so an
        // unknown option never swallows the argument after it.
        for (const char* v : Valued)
            known = known || name == v;
        if (!known)
            return fail("unknown option " + arguments[i]);
        if (!inlineValue) {
            if (i + 1 >= arguments.size())
                return fail(name + " needs a value");
            // The next argument is taken even if it starts with "-": in "--workers --listen", the
            // value "--listen" is then refused by whole.
            value = arguments[++i];
        }
        if (name == "--listen") {
            if (!parseListen(value, o.server))
                return fail("--listen takes ADDRESS:PORT (127.0.0.1:8270, [::1]:8270), not " + value);
        } else if (name == "--database") {
            // The database value is only stored here and is checked after the loop.
            database = value;
        } else if (name == "--public-url") {
            const auto url = publicUrl(value);
            if (!url)
                return fail("--public-url takes an http:// or https:// address without a query, not " + value);
            o.board.publicUrl = *url;
            o.publicUrlGiven = true;
        } else if (name == "--trust-proxy") {
            if (value.empty())
                return fail("--trust-proxy takes an address");
            // Each --trust-proxy adds one entry. Any non-empty text is accepted here.
            o.server.trustedProxies.push_back(value);
        } else if (name == "--rate-limit") {
            if (!parseRateLimit(value, o.board.limits))
                return fail("--rate-limit takes WHAT=COUNT/SECONDS (players-per-address, runs-per-player, "
                            "runs-per-address, courses-per-address), not " +
                            value);
        } else {
            // The upper bound depends on the option: --max-connections allows 1–100000, the two
            // timeouts allow 1–3600 seconds, and --workers, --upload-workers and --io-threads
            // allow 1–256.
            const long long high = name == "--max-connections" ? 100000 : name.find("timeout") != std::string::npos ? 3600 : 256;
            const auto n = whole(value, 1, high);
            if (!n)
                return fail(name + " takes a number from 1 to " + std::to_string(high) + ", not " + value);
            if (name == "--max-connections") {
                o.server.maxConnections = int(*n);
                // The per-address limit is kept no larger than the total: with --max-connections
                // 20, a larger per-address limit drops to 20.
                o.server.maxConnectionsPerAddress = std::min(o.server.maxConnectionsPerAddress, int(*n));
            } else if (name == "--workers") {
                o.server.queryWorkers = int(*n);
            } else if (name == "--upload-workers") {
                o.server.uploadWorkers = int(*n);
            } else if (name == "--io-threads") {
                o.server.ioThreads = int(*n);
            } else if (name == "--header-timeout") {
                o.server.headerTimeout = std::chrono::seconds(*n);
            } else {
                o.server.bodyTimeout = std::chrono::seconds(*n);
            }
        }
    }
    std::string reason;
    const auto url = parseDatabaseUrl(database, &reason);
    if (!url)
        return fail("--database: " + reason);
    o.database = *url;
    if (!o.publicUrlGiven)
        o.board.publicUrl = listenUrl(o.server.address, o.server.port);
    return o;
}

} // namespace board
