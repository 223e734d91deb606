/*
 * Answers the board's HTTP requests. Board::answer splits the target into path segments and a
 * query, leases a database connection, and lets an Exchange route the request to a page, a file or
 * a JSON API handler working through BoardStore. A handler stops a request by throwing Refusal,
 * which carries the finished error response up to Board::answer. A StoreError is logged there and
 * becomes 503 or 500, after one retry on a new connection when a reused one has gone bad.
 * Board::handle keeps 200 answers to GET requests in a cache keyed by the full target, and clears
 * it when an upload creates a run or a course.
 */
#include "api.h"

#include "game_rules.h"
#include "json.h"
#include "log.h"
#include "names.h"
#include "pages.h"
#include "store.h"
#include "tokens.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <map>

namespace board {

namespace {

// These are the ranges for limit, offset and page in queries; queryNumber refuses anything outside
// them with 400.
constexpr std::int64_t DefaultRankingLimit = 20, MaxRankingLimit = 100;
constexpr std::int64_t MaxCourseListLimit = 1000;
constexpr std::int64_t MaxOffset = 10'000'000;
constexpr std::int64_t PageEntries = 100;
constexpr std::int64_t MaxPage = 10'000;
// This is the longest name checkName accepts for a player or a course.
constexpr int MaxNameLength = 32;
// These are the body limits Board::bodyLimit gives for player registration and course uploads; run
// uploads use maxRunFileBytes instead.
constexpr std::size_t JsonBodyLimit = 4096;
constexpr std::size_t CourseBodyLimit = 4 * 1024 * 1024;

// A request refused on the way: the answer to give.
struct Refusal {
    // Thrown as an exception and caught in Board::answer, which returns this response unchanged.
    Response response;
};

// Every JSON answer is marked no-store; ranking replaces that header with no-cache.
Response jsonResponse(int status, std::string body)
{
    Response r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    r.body = std::move(body);
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

// The JSON error body every refusal uses: reason is text for people, code is for programs.
Response failure(int status, std::string_view code, const QString& reason)
{
    return jsonResponse(status, json::object({{"reason", json::quote(reason.toStdString())},
                                              {"code", json::quote(code)}}));
}

[[noreturn]] void refuse(int status, std::string_view code, const QString& reason)
{
    throw Refusal{failure(status, code, reason)};
}

Response bytesResponse(std::string contentType, std::string body, const std::string& fileName)
{
    Response r;
    r.contentType = std::move(contentType);
    r.body = std::move(body);
    // Named by their checksum: the same address always holds the same bytes.
    r.headers.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
    // An empty fileName, as for picture.png, sends no Content-Disposition, so the bytes are not
    // offered as a download.
    if (!fileName.empty())
        r.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + fileName + "\"");
    return r;
}

Response pageResponse(int status, std::string html)
{
    Response r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    r.body = std::move(html);
    r.headers.emplace_back("Cache-Control", "no-cache");
    // The pages may load images and style sheets from this origin only, and nothing else: no
    // scripts, forms, frames or base changes. no-cache makes browsers revalidate each page.
    r.headers.emplace_back("Content-Security-Policy", "default-src 'none'; img-src 'self'; style-src 'self'; "
                                                      "base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    r.headers.emplace_back("Referrer-Policy", "no-referrer");
    return r;
}

// Decodes a query key or value: %XX becomes that byte and + becomes a space. For "a%2Cb+c" the
// result is "a,b c"; for "50%" it is nullopt, because a % without two hex digits after it fails
// the whole decode. The bytes are not checked as UTF-8 here; utf8Text does that where text is
// needed.
std::optional<std::string> percentDecoded(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            // Fewer than two characters are left after the %, as with "%4" at the end.
            if (i + 2 >= s.size())
                return std::nullopt;
            const int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out += char(hi * 16 + lo);
            i += 2;
        } else if (s[i] == '+') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

struct Target {
    std::vector<std::string> path; // the segments between slashes
    std::map<std::string, std::string> query;
};

// Splits at the first '?'. The path part becomes its non-empty segments, so runs of slashes
// collapse and "//api//health" gives {"api","health"}; path segments are not percent-decoded. The
// query becomes decoded key/value pairs, and a bad escape there throws Refusal (400).
Target parseTarget(const std::string& target)
{
    Target t;
    const auto mark = target.find('?');
    const std::string_view path = std::string_view(target).substr(0, mark);
    std::size_t at = 0;
    while (at < path.size()) {
        if (path[at] == '/') {
            ++at;
            continue;
        }
        const auto end = path.find('/', at);
        t.path.emplace_back(path.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        at = end == std::string_view::npos ? path.size() : end;
    }
    if (path.size() > 1 && path.back() == '/')
        t.path.emplace_back(); // "/api/courses/" is no course list
    if (mark != std::string::npos) {
        const std::string_view query = std::string_view(target).substr(mark + 1);
        std::size_t from = 0;
        // from runs up to size inclusive so a last pair without '&' is read; the empty pairs that
        // "&&" or a trailing "&" leave are skipped.
        while (from <= query.size()) {
            const auto end = std::min(query.find('&', from), query.size());
            const std::string_view pair = query.substr(from, end - from);
            if (!pair.empty()) {
                const auto eq = pair.find('=');
                const auto key = percentDecoded(pair.substr(0, eq));
                // A key without '=' gets an empty value, so "?player" is the key player with "".
                const auto value = percentDecoded(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
                if (!key || !value)
                    refuse(400, "bad-request", QStringLiteral("URL の書き方が正しくありません。"));
                // emplace keeps the first of repeated keys, so "?limit=5&limit=50" gives 5.
                t.query.emplace(*key, *value);
            }
            from = end + 1;
        }
    }
    return t;
}

// A whole number in [low, high] from the query, or its default.
std::int64_t queryNumber(const Target& t, const std::string& key, std::int64_t fallback, std::int64_t low,
                         std::int64_t high)
{
    const auto it = t.query.find(key);
    if (it == t.query.end())
        return fallback;
    const std::string& text = it->second;
    // At most 12 digits keeps n far below the int64 limit while it grows; empty text, a sign or
    // any other non-digit is refused. Leading zeros pass, so "007" is 7, while limit=0 for a
    // ranking is refused because its low bound is 1.
    bool ok = !text.empty() && text.size() <= 12;
    std::int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            ok = false;
        else
            n = n * 10 + (c - '0');
    }
    if (!ok || n < low || n > high)
        refuse(400, "bad-request",
               QStringLiteral("%1 は %2 から %3 までの数で指定してください。")
                   .arg(QString::fromStdString(key))
                   .arg(low)
                   .arg(high));
    return n;
}

// UTF-8 text from a URL, refused when it is not UTF-8.
QString utf8Text(const std::string& bytes)
{
    // A bad UTF-8 sequence sets hasError instead of throwing, and then the whole text is refused.
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (decode.hasError())
        refuse(400, "bad-request", QStringLiteral("URL の文字が UTF-8 ではありません。"));
    return text;
}

// A checksum in a path: 64 hex digits (either case), as lower case.
std::optional<std::string> checksumOf(const std::string& segment)
{
    // Only exactly 64 hex digits give a result. Upper-case digits are lowered, so "AB…" and "ab…"
    // name the same course or run.
    if (segment.size() != 64)
        return std::nullopt;
    std::string lower = segment;
    for (char& c : lower) {
        if (hexDigit(c) < 0)
            return std::nullopt;
        if (c >= 'A' && c <= 'F')
            c = char(c - 'A' + 'a');
    }
    return lower;
}

// What the rate limits count a client by: its address, and for IPv6 its /64
// (one subscriber's network).
std::string addressKey(const std::string& client)
{
    in6_addr v6 {};
    // An IPv4-mapped address (::ffff:a.b.c.d) is counted as the IPv4 address itself. Other IPv6
    // addresses keep only their first 64 bits, so 2001:db8:1:2:3:4:5:6 becomes
    // "2001:db8:1:2::/64". Any text inet_pton rejects as IPv6, such as a plain IPv4 address, is
    // used as given.
    if (inet_pton(AF_INET6, client.c_str(), &v6) == 1) {
        static constexpr unsigned char Mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        if (std::memcmp(v6.s6_addr, Mapped, 12) == 0) {
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, v6.s6_addr + 12, text, sizeof text);
            return text;
        }
        std::memset(v6.s6_addr + 8, 0, 8);
        char text[INET6_ADDRSTRLEN];
        inet_ntop(AF_INET6, &v6, text, sizeof text);
        return std::string(text) + "/64";
    }
    return client;
}

std::string courseJson(const CourseSummary& c)
{
    // builtin goes out only as whether the course has a builtin value, and best goes through
    // json::orNull.
    return json::object({{"sha256", json::quote(c.sha256)},
                         {"name", json::quote(c.name)},
                         {"builtin", json::boolean(c.builtin.has_value())},
                         {"players", json::number(c.players)},
                         {"best", json::orNull(c.best)}});
}

std::string entryJson(const RankEntry& e)
{
    return json::object({{"rank", json::number(e.rank)},
                         {"name", json::quote(e.name)},
                         {"hundredths", json::number(e.hundredths)},
                         {"date", json::quote(json::utcTime(e.playedMs))},
                         {"run", json::quote(e.run)}});
}

std::string placementJson(const Placement& p)
{
    return json::object({{"course", json::quote(p.course)},
                         {"run", json::quote(p.run)},
                         {"hundredths", json::number(p.hundredths)},
                         {"best", json::number(p.best)},
                         {"rank", json::number(p.rank)},
                         {"players", json::number(p.players)}});
}

// The Allow header lists the methods the route accepts, the same list the caller checked against.
Response methodNotAllowed(const char* allow)
{
    Response r = failure(405, "method-not-allowed", QStringLiteral("この URL にこのメソッドは使えません。"));
    r.headers.emplace_back("Allow", allow);
    return r;
}

// page picks the HTML 404 for browser addresses and the JSON one for API addresses.
Response notFound(bool page)
{
    if (page)
        return pageResponse(404, pages::notFound());
    return failure(404, "not-found", QStringLiteral("見つかりません。"));
}

// HEAD is routed exactly like GET, but keepable counts only GET.
bool isGet(const Request& r)
{
    return r.method == "GET" || r.method == "HEAD";
}

// One request's work on one database connection.
class Exchange {
public:
    // Holds references only, so the store, config and request must outlive the Exchange;
    // Board::answer keeps it inside one try block. now is taken once, so every timestamp and
    // rate-limit window of one request uses the same instant.
    Exchange(BoardStore& store, const BoardConfig& config, std::int64_t now, const Request& request)
        : store_(store), config_(config), now_(now), request_(request)
    {
    }

    // Routes by path segments, then by method. /courses/<sha> addresses answer unknown shapes with
    // the HTML 404; everything under /api answers with JSON. A segment checksumOf rejects never
    // reaches the store, so "/api/courses/xyz" is unknown-course at once.
    Response answer(const Target& t)
    {
        const auto& p = t.path;
        const Request& r = request_;
        if (p.empty())
            return isGet(r) ? indexPage() : methodNotAllowed("GET, HEAD");
        if (p.size() == 1 && p[0] == "style.css") {
            if (!isGet(r))
                return methodNotAllowed("GET, HEAD");
            Response css;
            css.contentType = "text/css; charset=utf-8";
            css.body = pages::styleSheet();
            css.headers.emplace_back("Cache-Control", "public, max-age=3600");
            return css;
        }
        // Only two or three segments are accepted here; longer /courses paths fall through to the
        // api check and get the HTML 404.
        if (p[0] == "courses" && p.size() >= 2 && p.size() <= 3) {
            const auto sha = checksumOf(p[1]);
            // The shape is checked before the method, so a POST to a bad course address is 404,
            // not 405.
            if (!sha || (p.size() == 3 && p[2] != "picture.png"))
                return notFound(true);
            if (!isGet(r))
                return methodNotAllowed("GET, HEAD");
            if (p.size() == 3) {
                const auto png = store_.png(*sha);
                return png ? bytesResponse("image/png", *png, "") : notFound(false);
            }
            return coursePage(*sha, t);
        }
        if (p[0] != "api" || p.size() < 2)
            return notFound(true);
        if (p[1] == "health" && p.size() == 2)
            return isGet(r) ? health() : methodNotAllowed("GET, HEAD");
        if (p[1] == "players" && p.size() == 2)
            return r.method == "POST" ? addPlayer() : methodNotAllowed("POST");
        if (p[1] == "runs" && p.size() == 2)
            return r.method == "POST" ? addRun() : methodNotAllowed("POST");
        // /api/runs/<sha> sends the uploaded file back as a download, named by the first 16 hex
        // digits of its checksum.
        if (p[1] == "runs" && p.size() == 3) {
            if (!isGet(r))
                return methodNotAllowed("GET, HEAD");
            const auto sha = checksumOf(p[2]);
            const auto file = sha ? store_.runFile(*sha) : std::nullopt;
            if (!file)
                return failure(404, "unknown-run", QStringLiteral("この記録はありません。"));
            return bytesResponse("application/octet-stream", *file, "run-" + sha->substr(0, 16) + ".vxr");
        }
        if (p[1] == "courses" && p.size() == 2)
            return isGet(r) ? courseList(t) : methodNotAllowed("GET, HEAD");
        // /api/courses/<sha> takes PUT and GET, while /runs and /picture under it are GET only.
        // Any other fourth segment ends at the JSON 404 below.
        if (p[1] == "courses" && p.size() >= 3 && p.size() <= 4) {
            const auto sha = checksumOf(p[2]);
            if (!sha)
                return failure(404, "unknown-course", QStringLiteral("このコースはありません。"));
            if (p.size() == 3) {
                if (r.method == "PUT")
                    return putCourse(*sha, t);
                if (!isGet(r))
                    return methodNotAllowed("GET, HEAD, PUT");
                return courseSummary(*sha);
            }
            if (!isGet(r))
                return methodNotAllowed("GET, HEAD");
            if (p[3] == "runs")
                return ranking(*sha, t);
            if (p[3] == "picture") {
                const auto bmp = store_.picture(*sha);
                if (!bmp)
                    return unknownCourse();
                return bytesResponse("image/bmp", *bmp, "course-" + sha->substr(0, 16) + ".bmp");
            }
        }
        return notFound(false);
    }

private:
    Response unknownCourse() const
    {
        return failure(404, "unknown-course", QStringLiteral("このコースはボードにありません。"));
    }

    // Counts the request against a limit; refuses it (429) over the limit.
    void limit(const std::string& what, const std::string& who, const RateLimit& l)
    {
        // A count or seconds of zero or less turns the limit off.
        if (l.count <= 0 || l.seconds <= 0)
            return;
        const std::int64_t window = l.seconds * 1000;
        // Windows are aligned to the epoch, not to the first request: with 60 s windows and now at
        // 125 000 ms, start is 120 000 and the window ends at 180 000.
        const std::int64_t start = now_ - now_ % window;
        // Counters two days (or two windows) old are forgotten.
        const std::int64_t forget = now_ - std::max<std::int64_t>(2 * 86'400'000, 2 * window);
        // The key joins the limit's name and the client or player id, so each limit counts apart.
        // The request passes while the count hit returns is at most l.count.
        if (store_.hit(what + " " + who, start, forget) <= l.count)
            return;
        Response r = failure(429, "rate-limit",
                             QStringLiteral("送信が多すぎます。しばらくしてからもう一度お試しください。"));
        // Seconds until the window ends, rounded up: with the numbers above, (180 000 − 125 000 +
        // 999) / 1000 = 55.
        r.headers.emplace_back("Retry-After", std::to_string((start + window - now_ + 999) / 1000));
        throw Refusal{r};
    }

    Response health()
    {
        // A failing query throws StoreError, which Board::answer turns into 503 or 500, so a 200
        // means the database answered.
        store_.database().query("SELECT 1");
        return jsonResponse(200, json::object({{"status", json::quote("ok")}}));
    }

    Response addPlayer()
    {
        // The address limit is counted before the body is read, so malformed requests use up the
        // allowance too.
        limit("players-per-address", addressKey(request_.client), config_.limits.playersPerAddress);
        QJsonParseError error;
        const QJsonDocument doc =
            QJsonDocument::fromJson(QByteArray(request_.body.data(), qsizetype(request_.body.size())), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject() || !doc.object().value(QLatin1String("name")).isString())
            refuse(400, "bad-request", QStringLiteral("{\"name\": \"…\"} の形の JSON を送ってください。"));
        const NameCheck name = checkName(doc.object().value(QLatin1String("name")).toString(), MaxNameLength);
        if (!name.ok())
            refuse(422, name.code.toStdString(), name.reason);
        // Only sha256Of(token) is stored. The client gets the token once, as hexOf(token), and
        // addRun later finds the player by the hash of the bearer token.
        const std::string token = newToken();
        const auto player = store_.addPlayer(name.name.toStdString(), name.key.toStdString(), sha256Of(token), now_);
        // addPlayer returning nothing for the checked name and its key is answered as the name
        // being taken.
        if (!player)
            refuse(409, "name-taken", QStringLiteral("「%1」という名前はもう使われています。").arg(name.name));
        return jsonResponse(201, json::object({{"name", json::quote(player->name)}, {"token", json::quote(hexOf(token))}}));
    }

    Response putCourse(const std::string& sha, const Target& t)
    {
        limit("courses-per-address", addressKey(request_.client), config_.limits.coursesPerAddress);
        // Without a name in the query, the course is named after the first eight hex digits of its
        // checksum.
        std::string name = "コース " + sha.substr(0, 8);
        if (const auto it = t.query.find("name"); it != t.query.end()) {
            // The name comes percent-decoded from the query and must be UTF-8 before checkName
            // sees it.
            const NameCheck check = checkName(utf8Text(it->second), MaxNameLength);
            if (!check.ok())
                refuse(422, check.code.toStdString(), check.reason);
            name = check.name.toStdString();
        }
        const CourseUpload upload = checkCourseUpload(request_.body);
        // A failed upload check is answered here, with its report lines as a JSON array beside
        // reason and code, instead of through a Refusal.
        if (!upload.ok()) {
            std::vector<std::string> report;
            for (const QString& line : upload.report)
                report.push_back(json::quote(line.toStdString()));
            return jsonResponse(422, json::object({{"reason", json::quote(upload.reason.toStdString())},
                                                   {"code", json::quote(upload.code.toStdString())},
                                                   {"report", json::array(report)}}));
        }
        // The checksum checkCourseUpload found for the body must equal the one in the URL, so a
        // course address always names exactly its bytes.
        if (upload.sha256 != sha)
            refuse(422, "checksum-mismatch",
                   QStringLiteral("画像のチェックサム %1 が URL の %2 と合いません。")
                       .arg(QString::fromStdString(upload.sha256), QString::fromStdString(sha)));
        // An existing course is left as it is, name included. A repeated PUT, or one where
        // addCourse reports false, answers 200 with the stored summary; only a new course gets 201
        // and a Location.
        bool added = false;
        if (!store_.course(sha))
            added = store_.addCourse({sha, name, std::nullopt, request_.body, upload.png, now_});
        const auto course = store_.course(sha);
        if (!course)
            throw StoreError(StoreError::Kind::Failed, "a course kept and not found");
        Response r = jsonResponse(added ? 201 : 200, courseJson(*course));
        if (added)
            r.headers.emplace_back("Location", config_.publicUrl + "/api/courses/" + sha);
        return r;
    }

    Response addRun()
    {
        // Checks run in this order: address limit, token, per-player limit, readable file, repeat,
        // known course, verification. A file already on the board is answered before its course is
        // looked up or checked again.
        limit("runs-per-address", addressKey(request_.client), config_.limits.runsPerAddress);
        const auto token = bearerToken(request_.authorization);
        const auto player = token ? store_.playerByToken(sha256Of(*token)) : std::nullopt;
        if (!player) {
            Response r = failure(401, "unauthorized",
                                 QStringLiteral("登録した名前のトークンを Authorization: Bearer で送ってください。"));
            r.headers.emplace_back("WWW-Authenticate", "Bearer");
            return r;
        }
        limit("runs-per-player", std::to_string(player->id), config_.limits.runsPerPlayer);
        const RunFile file = readRunFile(request_.body);
        if (!file.run)
            refuse(422, "unreadable-run", QStringLiteral("ベストランのファイルとして読めません: %1").arg(file.reason));
        // The run's checksum is taken over the uploaded bytes, so the same file sent twice is the
        // same run.
        const std::string runSha = hexOf(sha256Of(request_.body));
        if (const auto answer = repeated(runSha, player->id))
            return *answer;
        if (!store_.course(file.courseSha256))
            return unknownCourse();

        const auto started = std::chrono::steady_clock::now();
        // The lambda puts off store_.picture until verifyRunFile calls it. The time taken goes
        // with the answer whether the run is accepted or rejected.
        const RunVerdict verdict = verifyRunFile(file, [&] { return store_.picture(file.courseSha256); });
        const double verifyMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        if (!verdict.genuine) {
            Response r = failure(422, verdict.code.toStdString(), verdict.reason);
            r.verifyMs = verifyMs;
            return r;
        }
        Response r;
        try {
            const Placement placed = store_.addRun(
                {runSha, file.courseSha256, player->id, file.hundredths, file.playedMs, now_, request_.body});
            r = jsonResponse(201, placementJson(placed));
            r.headers.emplace_back("Location", config_.publicUrl + "/api/runs/" + runSha);
        } catch (const StoreError& e) {
            // The same file sent at the same moment by another request.
            const auto answer = e.kind() == StoreError::Kind::Duplicate ? repeated(runSha, player->id) : std::nullopt;
            if (!answer)
                throw;
            r = *answer;
        }
        r.verifyMs = verifyMs;
        return r;
    }

    // The answer to a file already on the board: the same as the first time
    // for its player (where they stand now), 409 for anyone else.
    std::optional<Response> repeated(const std::string& runSha, std::int64_t player)
    {
        const auto stored = store_.run(runSha);
        // No stored run means the file is new.
        if (!stored)
            return std::nullopt;
        if (stored->player != player)
            return failure(409, "run-taken", QStringLiteral("この記録は別のプレイヤーが登録しています。"));
        const auto placed = store_.placement(runSha);
        // A stored run must have a placement; one without it is a store failure (500), not a new
        // run.
        if (!placed)
            throw StoreError(StoreError::Kind::Failed, "a run without its placement");
        return jsonResponse(200, placementJson(*placed));
    }

    Response courseList(const Target& t)
    {
        // Without limit, the course list returns the maximum of 1000, starting at offset 0 by
        // default.
        const std::int64_t limit = queryNumber(t, "limit", MaxCourseListLimit, 1, MaxCourseListLimit);
        const std::int64_t offset = queryNumber(t, "offset", 0, 0, MaxOffset);
        std::vector<std::string> items;
        for (const CourseSummary& c : store_.courses(limit, offset))
            items.push_back(courseJson(c));
        return jsonResponse(200, json::array(items));
    }

    Response courseSummary(const std::string& sha)
    {
        const auto course = store_.course(sha);
        return course ? jsonResponse(200, courseJson(*course)) : unknownCourse();
    }

    Response ranking(const std::string& sha, const Target& t)
    {
        // limit and offset are validated even when player is given and they go unused.
        const std::int64_t limit = queryNumber(t, "limit", DefaultRankingLimit, 1, MaxRankingLimit);
        const std::int64_t offset = queryNumber(t, "offset", 0, 0, MaxOffset);
        if (!store_.course(sha))
            return unknownCourse();
        std::vector<std::string> items;
        // With player, the answer is that player's single entry, found by nameKey of the given
        // name, or an empty array; without it, one page of the table.
        if (const auto it = t.query.find("player"); it != t.query.end()) {
            const auto entry = store_.rankingOf(sha, nameKey(utf8Text(it->second)).toStdString());
            if (entry)
                items.push_back(entryJson(*entry));
        } else {
            for (const RankEntry& e : store_.ranking(sha, limit, offset))
                items.push_back(entryJson(e));
        }
        Response r = jsonResponse(200, json::array(items));
        // This replaces every header, so the answer carries no-cache instead of jsonResponse's
        // no-store.
        r.headers = {{"Cache-Control", "no-cache"}};
        return r;
    }

    Response indexPage()
    {
        // The front page lists at most the first 1000 courses.
        return pageResponse(200, pages::index(store_.courses(MaxCourseListLimit, 0)));
    }

    Response coursePage(const std::string& sha, const Target& t)
    {
        const auto course = store_.course(sha);
        if (!course)
            return notFound(true);
        // Page 10 000 starts at entry 1 000 000, well within int64.
        const int page = int(queryNumber(t, "page", 0, 0, MaxPage));
        // One more than a page: whether a next page exists.
        std::vector<RankEntry> entries = store_.ranking(sha, PageEntries + 1, page * PageEntries);
        // Getting back 101 entries means there is a next page; the extra entry is dropped before
        // the page is drawn.
        const bool more = std::int64_t(entries.size()) > PageEntries;
        if (more)
            entries.pop_back();
        return pageResponse(200, pages::course(*course, entries, page, more));
    }

    BoardStore& store_;
    const BoardConfig& config_;
    std::int64_t now_;
    const Request& request_;
};

std::int64_t systemNow()
{
    // Milliseconds since the Unix epoch; this is the Now a Board uses when it is given none.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool targetIs(const std::string& target, std::string_view prefix)
{
    // A prefix test on the raw target, query included, so "/api/runs?x" and "/api/runsX" both
    // match "/api/runs".
    return target.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// Returns how many body bytes each upload route may send, and 0 for every other method and target.
std::size_t Board::bodyLimit(const std::string& method, const std::string& target) const
{
    if (method == "POST" && targetIs(target, "/api/runs"))
        return maxRunFileBytes();
    if (method == "PUT" && targetIs(target, "/api/courses/"))
        return CourseBodyLimit;
    if (method == "POST" && targetIs(target, "/api/players"))
        return JsonBodyLimit;
    return 0;
}

// True for the two upload routes, matched by prefix as in bodyLimit; player registration is not
// counted as an upload here.
bool Board::isUpload(const std::string& method, const std::string& target) const
{
    return (method == "POST" && targetIs(target, "/api/runs")) || (method == "PUT" && targetIs(target, "/api/courses/"));
}

Board::Board(ConnectionPool& pool, BoardConfig config, Now now)
    : pool_(pool), config_(std::move(config)), now_(now ? std::move(now) : Now(systemNow))
{
}

// Adds each built-in course whose checksum the store does not hold yet. Courses already there are
// left untouched, so running it again adds nothing.
void Board::prepare()
{
    auto lease = pool_.acquire();
    BoardStore store(*lease);
    const std::vector<std::string> known = store.builtinCourseSums();
    for (const BuiltinCourseData& c : builtinCourseData()) {
        if (std::find(known.begin(), known.end(), c.sha256) != known.end())
            continue;
        store.putBuiltinCourse({c.sha256, c.name, c.order, c.picture, c.png, now_()});
    }
}

namespace {

// Answers that depend on the database alone and may be kept: GET (and HEAD)
// of the pages, the course list and tables, the pictures. Not the health
// check, which is asked to reach the database.
bool keepable(const Request& r)
{
    // The whole target, query included, is the cache key, so "?page=1" and "?page=2" are kept
    // apart. The method must be exactly "GET", and no target beginning with /api/runs is kept.
    return r.method == "GET" && r.target != "/api/health" && r.target.compare(0, 9, "/api/runs") != 0;
}

// Requests whose success changes what the queries answer.
bool changes(const Request& r, const Response& answer)
{
    // Only a 201 counts, so a repeated upload answered 200 leaves the cache. A new player (POST
    // /api/players) never clears it.
    return answer.status == 201 && (r.method == "POST" || r.method == "PUT") &&
           (r.target.compare(0, 9, "/api/runs") == 0 || r.target.compare(0, 13, "/api/courses/") == 0);
}

} // namespace

std::shared_ptr<const Response> Board::cached(const Request& request)
{
    // Returns nullptr for requests that are not keepable, and whatever the cache finds for the
    // rest.
    return keepable(request) ? cache_.find(request.target) : nullptr;
}

Response Board::handle(const Request& request)
{
    // The generation is read before the answer is computed, so store receives the generation the
    // answer was built under, not one an invalidation during the answer may have advanced.
    const std::uint64_t generation = cache_.generation();
    Response response = answer(request);
    // Only 200 answers are kept, so 404s and refusals are computed again each time.
    if (response.status == 200 && keepable(request))
        cache_.store(request.target, response, generation);
    else if (changes(request, response))
        cache_.invalidate();
    return response;
}

Response Board::answer(const Request& request)
{
    Target target;
    try {
        // A malformed query is refused before any connection is leased.
        target = parseTarget(request.target);
    } catch (const Refusal& r) {
        return r.response;
    }
    // There are at most two attempts, because the loop continues only from attempt 0.
    for (int attempt = 0;; ++attempt) {
        try {
            auto lease = pool_.acquire();
            try {
                BoardStore store(*lease);
                Exchange exchange(store, config_, now_(), request);
                return exchange.answer(target);
            } catch (const Refusal& r) {
                return r.response;
            } catch (const StoreError& e) {
                // A connection is discarded only when it failed as unavailable and reports itself
                // unhealthy. The request is retried only when that connection had been reused from
                // the pool; a connection just opened that fails is not retried.
                if (e.kind() == StoreError::Kind::Unavailable && !lease->healthy()) {
                    const bool stale = lease.reused();
                    lease.discard();
                    // A connection kept from before the database went away:
                    // once more on a new one.
                    if (stale && attempt == 0)
                        continue;
                }
                throw;
            }
        } catch (const StoreError& e) {
            // The store's message goes to the log; the client sees only a general reason.
            logLine(std::string("zorvakboard: database: ") + e.what());
            if (e.kind() == StoreError::Kind::Unavailable) {
                Response r = failure(503, "unavailable",
                                     QStringLiteral("データベースにつながりません。しばらくしてからもう一度お試しください。"));
                // Only an unreachable database gets Retry-After, of 5 seconds; other store
                // failures are 500 without it.
                r.headers.emplace_back("Retry-After", "5");
                return r;
            }
            return failure(500, "internal", QStringLiteral("ボードの内部でエラーが起きました。"));
        }
    }
}

} // namespace board
