// The board's answers, request by request, without sockets: players, shared
// courses, runs verified by the game's verifier and ranked, the queries, the
// rate limits, the pages, and a database that cannot be reached.
#include "engines.h"
#include "played_runs.h"

#include "api.h"
#include "board_client.h"
#include "log.h"
#include "tokens.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace board;
using boardtest::FreshDatabase;

namespace {

// Copies by explicit size, so zero bytes inside binary run files and pictures survive; a C-string
// conversion would stop at the first zero.
std::string str(const QByteArray& b)
{
    return std::string(b.constData(), std::size_t(b.size()));
}

// Encodes the picture as a 24-bit BMP in memory. The course tests send these bytes as the PUT body
// and expect the same bytes back from the picture download.
std::string bmpOf(const QImage& picture)
{
    QByteArray bytes;
    // The buffer writes into bytes, so save() fills the string that is returned.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return str(bytes);
}

// The checksum is computed from the image, not from any encoding of it; a course PUT target must
// name this value.
std::string shaOf(const QImage& picture)
{
    return hexOf(str(courseChecksum(picture)));
}

// Runs played once for the whole program: the first stage at two paces, and
// the test course (a straight corridor) as a shared course.
struct Runs {
    // fast and slow differ only in the pace argument. The ranking tests rely on slow.hundredths
    // being larger, and one test asserts it.
    BestRun fast = boardtest::playRun(boardtest::firstStage(), 5);
    BestRun slow = boardtest::playRun(boardtest::firstStage(), 2);
    TestCourse corridor;
    // The shared run is keyed by a full file path on a course the board does not know until its
    // picture is PUT. That makes it the unknown-course case and the source of the board copy that
    // must lose its path.
    BestRun shared = boardtest::playRun(QStringLiteral("/home/player/corridor.bmp"), corridor.image(),
                                        {corridor.start, corridor.goal, corridor.path, corridor.limitStep * 5}, 4);
};

const Runs& runs()
{
    // A function-local static is built once, on the first call, with thread-safe initialization.
    // Every test therefore uploads identical bytes for each run, and the run ids derived from them
    // match across tests.
    static const Runs r;
    return r;
}

QJsonValue parse(const Response& r)
{
    QJsonParseError error;
    // On a parse error the document is null, so an empty object is returned. Later lookups then
    // give undefined values and their checks fail instead of crashing.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.body), &error);
    // Non-fatal, so the test goes on and the body shows in the failure message.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << r.body;
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

std::string header(const Response& r, const std::string& name)
{
    // Exact, case-sensitive comparison; the first header with that name wins.
    for (const auto& [n, v] : r.headers)
        if (n == name)
            return v;
    // An absent header reads as an empty string, which fails any comparison with an expected
    // value.
    return {};
}

// Parameterized on the engine, so every TEST_P below runs once per database engine listed in the
// instantiation at the end.
class Api : public ::testing::TestWithParam<Engine> {
protected:
    Api()
    {
        setLogging(false);
        // Called in the constructor body, which runs after every member below is built, so the
        // board exists before any request is handled.
        board.prepare();
    }
    ~Api() override { setLogging(true); }

    Response call(const std::string& method, const std::string& target, const std::string& body = {},
                  const std::string& token = {}, const std::string& client = "203.0.113.5")
    {
        // An empty token sends no Authorization value at all, not "Bearer " with nothing after it.
        // Every call shares one default client address.
        Request r{method, target, body, token.empty() ? "" : "Bearer " + token, client};
        return board.handle(r);
    }
    // Registers a player; their token.
    std::string join(const std::string& name, const std::string& client = "203.0.113.5")
    {
        // The name is spliced into the JSON unescaped, so a name holding quotes or backslashes
        // must arrive already escaped, as in the page test.
        const Response r = call("POST", "/api/players", R"({"name": )" + std::string("\"") + name + "\"}", {}, client);
        EXPECT_EQ(r.status, 201) << r.body;
        // If registration fails the token is empty, and later calls then go without authorization.
        return parse(r)[QLatin1String("token")].toString().toStdString();
    }

    // Takes the first stage's checksum from the one recorded in the fast run, hex-encoded like the
    // API's course ids.
    static std::string stageOneSha() { return hexOf(str(runs().fast.courseSum)); }

    // Members are built in declaration order: database, then pool, clock value, config, and last
    // the board that refers to them.
    FreshDatabase fresh{GetParam()};
    ConnectionPool pool{fresh.url(), 4};
    // The clock is in milliseconds: the rate-limit test moves a 60-second window by adding 60'000.
    std::int64_t now = 1'750'000'000'000;
    // No rate limits but where a test sets them.
    BoardConfig config = [] {
        BoardConfig c;
        c.publicUrl = "https://board.example";
        // Each of the four limits is a count of 0 with a 60-second window, which these tests treat
        // as no limit. The rate test raises two of them to 2.
        c.limits = {{0, 60}, {0, 60}, {0, 60}, {0, 60}};
        return c;
    }();
    // The lambda reads now through this on every call, so changing now moves the board's clock.
    Board board{pool, config, [this] { return now; }};
};

TEST_P(Api, ARunTheGameKeptIsRankedAndAForgeryIsRefusedWithTheVerifiersReason)
{
    const std::string alice = join("Alice"), bob = join("Bob");
    // Tokens are 64 characters; the 401 cases below try a 64-character token nobody holds and a
    // 63-character one.
    EXPECT_EQ(alice.size(), 64u);
    EXPECT_NE(alice, bob);
    const std::string fast = str(boardtest::fileOf(runs().fast)), slow = str(boardtest::fileOf(runs().slow));
    const std::string course = stageOneSha();

    const Response first = call("POST", "/api/runs", fast, alice);
    ASSERT_EQ(first.status, 201) << first.body;
    const QJsonValue placed = parse(first);
    EXPECT_EQ(placed[QLatin1String("course")].toString().toStdString(), course);
    EXPECT_EQ(placed[QLatin1String("hundredths")].toInt(), int(runs().fast.hundredths));
    EXPECT_EQ(placed[QLatin1String("rank")].toInt(), 1);
    EXPECT_EQ(placed[QLatin1String("players")].toInt(), 1);
    // The run id is the SHA-256 of the uploaded bytes. Identical bytes from another player
    // therefore collide and are refused as run-taken.
    const std::string runId = hexOf(sha256Of(fast));
    EXPECT_EQ(placed[QLatin1String("run")].toString().toStdString(), runId);
    // Location is built from config.publicUrl followed by the run's API path.
    EXPECT_EQ(header(first, "Location"), "https://board.example/api/runs/" + runId);
    EXPECT_GE(first.verifyMs, 0);

    // The same file again from its player: the same answer, nothing added.
    const Response again = call("POST", "/api/runs", fast, alice);
    // A repeat from the same player answers 200, not 201, with a body identical to the first
    // answer.
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, first.body);

    const Response second = call("POST", "/api/runs", slow, bob);
    ASSERT_EQ(second.status, 201) << second.body;
    // Checks the premise of the ranking: Bob's slower run must place second.
    ASSERT_GT(runs().slow.hundredths, runs().fast.hundredths);
    EXPECT_EQ(parse(second)[QLatin1String("rank")].toInt(), 2);
    EXPECT_EQ(parse(second)[QLatin1String("players")].toInt(), 2);

    // Once more after Bob's: where Alice stands now.
    const Response later = call("POST", "/api/runs", fast, alice);
    EXPECT_EQ(later.status, 200);
    EXPECT_EQ(parse(later)[QLatin1String("rank")].toInt(), 1);
    EXPECT_EQ(parse(later)[QLatin1String("players")].toInt(), 2);
    // The repeat still names the run stored first, not a new one.
    EXPECT_EQ(parse(later)[QLatin1String("run")], placed[QLatin1String("run")]);
    // From anyone else: taken.
    const Response stolen = call("POST", "/api/runs", fast, bob);
    EXPECT_EQ(stolen.status, 409);
    EXPECT_EQ(parse(stolen)[QLatin1String("code")].toString(), QLatin1String("run-taken"));

    // Through the walls: refused with the verifier's reason and code.
    const Response forged = call("POST", "/api/runs", str(boardtest::throughTheWalls(runs().fast)), bob);
    // The forged file still parses; the verifier refuses it, so the status is 422 rather than the
    // unreadable-run answer.
    EXPECT_EQ(forged.status, 422);
    EXPECT_EQ(parse(forged)[QLatin1String("code")].toString(), QLatin1String("wall"));
    EXPECT_TRUE(parse(forged)[QLatin1String("reason")].toString().contains(QStringLiteral("壁に触れています")))
        << forged.body;

    const Response table = call("GET", "/api/courses/" + course + "/runs");
    ASSERT_EQ(table.status, 200);
    // Entries come in rank order: index 0 is the fastest.
    const QJsonArray entries = parse(table).toArray();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0][QLatin1String("name")].toString(), QLatin1String("Alice"));
    EXPECT_EQ(entries[0][QLatin1String("rank")].toInt(), 1);
    EXPECT_EQ(entries[0][QLatin1String("run")].toString().toStdString(), runId);
    // The date is written as UTC ISO 8601 with a trailing Z.
    EXPECT_EQ(entries[0][QLatin1String("date")].toString(), QLatin1String("2023-11-14T22:13:20Z"));
    EXPECT_EQ(entries[1][QLatin1String("name")].toString(), QLatin1String("Bob"));
    EXPECT_EQ(entries[1][QLatin1String("hundredths")].toInt(), int(runs().slow.hundredths));

    // The file comes back byte for byte.
    const Response download = call("GET", "/api/runs/" + runId);
    EXPECT_EQ(download.status, 200);
    // Stored and served unchanged, with a binary content type.
    EXPECT_EQ(download.body, fast);
    EXPECT_EQ(download.contentType, "application/octet-stream");

    const QJsonValue summary = parse(call("GET", "/api/courses/" + course));
    EXPECT_EQ(summary[QLatin1String("name")].toString(), boardtest::firstStage());
    // players counts the players with runs on the course; best is the fastest time in hundredths.
    EXPECT_EQ(summary[QLatin1String("players")].toInt(), 2);
    EXPECT_EQ(summary[QLatin1String("best")].toInt(), int(runs().fast.hundredths));
    EXPECT_TRUE(summary[QLatin1String("builtin")].toBool());
}

TEST_P(Api, UploadsThatAreNoRunOrNoPlayerAreRefused)
{
    const std::string alice = join("Alice");
    const std::string fast = str(boardtest::fileOf(runs().fast));
    struct Case {
        const char* what;
        std::string body;
        std::string token;
        int status;
        const char* code;
    };
    // Dropping the last 10 bytes leaves a truncated file.
    std::string cut = fast.substr(0, fast.size() - 10);
    std::string flipped = fast;
    // XOR with 0x40 toggles one bit of byte 100, so the stored CRC no longer matches; this assumes
    // the file is longer than 100 bytes.
    flipped[100] = char(flipped[100] ^ 0x40);
    // The three 401 cases show a token is checked before the body is read. The shared-course run
    // is well formed but its course was never PUT, hence 404.
    const Case cases[] = {
        {"no token", fast, "", 401, "unauthorized"},
        {"a token nobody has", fast, std::string(64, 'a'), 401, "unauthorized"},
        {"a token of the wrong length", fast, alice.substr(0, 63), 401, "unauthorized"},
        {"not a best-run file", "hello", alice, 422, "unreadable-run"},
        {"a file cut short", cut, alice, 422, "unreadable-run"},
        {"a changed byte (CRC)", flipped, alice, 422, "unreadable-run"},
        {"a run on a course the board does not know", str(boardtest::fileOf(runs().shared)), alice, 404,
         "unknown-course"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Response r = call("POST", "/api/runs", c.body, c.token);
        EXPECT_EQ(r.status, c.status) << r.body;
        // Every refusal carries a machine code and a non-empty reason.
        EXPECT_EQ(parse(r)[QLatin1String("code")].toString().toStdString(), c.code);
        EXPECT_FALSE(parse(r)[QLatin1String("reason")].toString().isEmpty());
        // Only the 401 answers are expected to name the Bearer scheme.
        if (c.status == 401) {
            EXPECT_EQ(header(r, "WWW-Authenticate"), "Bearer");
        }
    }
    // After all the refusals the first stage's table is still empty: nothing was stored.
    EXPECT_TRUE(parse(call("GET", "/api/courses/" + stageOneSha() + "/runs")).toArray().isEmpty());
}

TEST_P(Api, PlayersChooseNamesNoOneHasIgnoringCaseAndWidth)
{
    // Full-width letters and an ideographic space. The name comes back exactly as sent, yet the
    // cases below show the uniqueness check ignores case and width.
    const Response created = call("POST", "/api/players", R"({"name": "Ａｌｉｃｅ　マリ"})");
    ASSERT_EQ(created.status, 201) << created.body;
    EXPECT_EQ(parse(created)[QLatin1String("name")].toString(), QStringLiteral("Ａｌｉｃｅ　マリ"));
    // The answer holds the new token, so it must not be cached.
    EXPECT_EQ(header(created, "Cache-Control"), "no-store");
    struct Case {
        std::string body;
        int status;
        const char* code;
    };
    // The duplicates differ from the stored name only in case and width. Invisible characters come
    // in through JSON escapes, 33 characters is too long, and a wrong key, a non-string value, an
    // array, an invalid UTF-8 byte and non-JSON are all bad requests.
    const Case cases[] = {
        {R"({"name": "alice　マリ"})", 409, "name-taken"},
        {R"({"name": "ALICE　マリ"})", 409, "name-taken"},
        {R"({"name": ""})", 422, "name-empty"},
        {R"({"name": "a\u0000b"})", 422, "name-invisible"},
        {R"({"name": "a\u200bb"})", 422, "name-invisible"},
        {R"({"name": " Alice"})", 422, "name-space"},
        {R"({"name": ")" + std::string(33, 'x') + R"("})", 422, "name-too-long"},
        {R"({"nome": "Alice"})", 400, "bad-request"},
        {R"({"name": 7})", 400, "bad-request"},
        {R"(["Alice"])", 400, "bad-request"},
        {"{\"name\": \"\xff\"}", 400, "bad-request"},
        {"not json", 400, "bad-request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const Response r = call("POST", "/api/players", c.body);
        EXPECT_EQ(r.status, c.status) << r.body;
        EXPECT_EQ(parse(r)[QLatin1String("code")].toString().toStdString(), c.code);
    }
    // The hostile name of the page test is a name like any other.
    EXPECT_EQ(call("POST", "/api/players", R"({"name": "<img src=x onerror=alert(1)>"})").status, 201);
}

TEST_P(Api, ASharedCourseIsKeptByItsChecksumAndItsRunsVerifyOnIt)
{
    const TestCourse corridor;
    const QImage picture = corridor.image();
    const std::string sha = shaOf(picture), bmp = bmpOf(picture);
    const std::string alice = join("Alice");
    const std::string run = str(boardtest::fileOf(runs().shared));

    // The run is refused until its course is known.
    EXPECT_EQ(call("POST", "/api/runs", run, alice).status, 404);
    // The name comes in as a percent-encoded UTF-8 query parameter and is stored decoded.
    const Response created = call("PUT", "/api/courses/" + sha + "?name=%E3%81%BE%E3%81%A3%E3%81%99%E3%81%90", bmp);
    ASSERT_EQ(created.status, 201) << created.body;
    EXPECT_EQ(parse(created)[QLatin1String("name")].toString(), QStringLiteral("まっすぐ"));
    EXPECT_FALSE(parse(created)[QLatin1String("builtin")].toBool());
    EXPECT_EQ(header(created, "Location"), "https://board.example/api/courses/" + sha);
    // Known: 200, the first name stays.
    const Response known = call("PUT", "/api/courses/" + sha + "?name=other", bmp);
    EXPECT_EQ(known.status, 200);
    EXPECT_EQ(parse(known)[QLatin1String("name")].toString(), QStringLiteral("まっすぐ"));
    // A built-in course's own picture is known from the start.
    QFile stage(builtinCoursePath(*builtinCourseNamed(boardtest::firstStage())));
    ASSERT_TRUE(stage.open(QIODevice::ReadOnly));
    EXPECT_EQ(call("PUT", "/api/courses/" + stageOneSha(), str(stage.readAll())).status, 200);

    const Response placed = call("POST", "/api/runs", run, alice);
    ASSERT_EQ(placed.status, 201) << placed.body;
    EXPECT_EQ(parse(placed)[QLatin1String("rank")].toInt(), 1);
    // Through the walls on the shared course too.
    const Response forged = call("POST", "/api/runs", str(boardtest::throughTheWalls(runs().shared)), alice);
    // The forged copy has different bytes, so it is a new run and is accepted.
    EXPECT_EQ(forged.status, 201) << "a straight corridor has no wall to cross: " << forged.body;

    const Response back = call("GET", "/api/courses/" + sha + "/picture");
    // The picture comes back as the exact bytes uploaded.
    EXPECT_EQ(back.body, bmp);
    EXPECT_EQ(back.contentType, "image/bmp");
    const Response png = call("GET", "/courses/" + sha + "/picture.png");
    EXPECT_EQ(png.contentType, "image/png");
    // The PNG is compared by pixels in one format, not by bytes.
    EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(png.body), "PNG").convertToFormat(QImage::Format_RGB32),
              picture.convertToFormat(QImage::Format_RGB32));
}

// What the game sends for a course of the player's own: the picture as the game
// encodes it, and a copy of the run whose key is the file name alone. The
// board takes both and serves the copy, with no trace of the path it was
// played from.
TEST_P(Api, TheGamesCopyOfARunOnItsOwnCourseIsRankedAndServedWithoutItsPath)
{
    const TestCourse corridor;
    const std::string sha = shaOf(corridor.image());
    const std::string alice = join("Alice");
    // The board copy keeps only the file name as its key, as the next line checks.
    const BestRun copy = boardCopyOf(runs().shared, false);
    EXPECT_EQ(copy.key, QStringLiteral("corridor.bmp"));
    const std::string sent = str(encodeBestRun(copy));

    // The target names the checksum of the image, while the body is the game's own encoding of it,
    // so the board must check the checksum against the decoded picture.
    const Response course = call("PUT", "/api/courses/" + sha + "?name=corridor", str(boardPictureOf(corridor.image())));
    ASSERT_EQ(course.status, 201) << course.body;
    const Response placed = call("POST", "/api/runs", sent, alice);
    ASSERT_EQ(placed.status, 201) << placed.body;
    EXPECT_EQ(parse(placed)[QLatin1String("rank")].toInt(), 1);
    const Response served = call("GET", "/api/runs/" + parse(placed)[QLatin1String("run")].toString().toStdString());
    ASSERT_EQ(served.status, 200);
    EXPECT_EQ(served.body, sent);
    // No part of the directory the run was played from reaches the served file.
    EXPECT_EQ(served.body.find("/home/player"), std::string::npos);
    // Sent again (from the outbox at the next start): the same answer, nothing added.
    const Response again = call("POST", "/api/runs", sent, alice);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, placed.body);
}

TEST_P(Api, APictureThatIsNoPlayableCourseIsRefusedWithTheCourseChecksReasons)
{
    const TestCourse corridor;
    QImage walled = corridor.image();
    // Paints column 200 from the corridor's top to its bottom in the wall colour, cutting the
    // start off from the goal.
    for (int y = TestCourse::Top; y <= TestCourse::Bottom; ++y)
        walled.setPixel(200, y, toQRgb(corridor.wall)); // a wall across the corridor
    // A white picture that decodes fine but has no course header.
    QImage plain(480, 360, QImage::Format_RGB32);
    plain.fill(Qt::white);
    const std::string good = bmpOf(corridor.image());
    struct Case {
        const char* what;
        std::string sha;
        std::string body;
        const char* code;
    };
    // The last case pairs a valid picture with an all-zero checksum. Every case is a 422 that
    // leaves no course stored, which the loop checks by a GET.
    const Case cases[] = {
        {"no course header", shaOf(plain), bmpOf(plain), "not-a-course"},
        {"the goal cannot be reached", shaOf(walled), bmpOf(walled), "unreachable"},
        {"not a picture", shaOf(plain), "GIF89a", "unreadable-picture"},
        {"a PNG", shaOf(plain), "\x89PNG\r\n\x1a\n", "unreadable-picture"},
        {"another picture than its checksum", std::string(64, '0'), good, "checksum-mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Response r = call("PUT", "/api/courses/" + c.sha, c.body);
        EXPECT_EQ(r.status, 422) << r.body;
        EXPECT_EQ(parse(r)[QLatin1String("code")].toString().toStdString(), c.code);
        EXPECT_FALSE(parse(r)[QLatin1String("reason")].toString().isEmpty());
        EXPECT_EQ(call("GET", "/api/courses/" + c.sha).status, 404);
    }
    const Response walledAnswer = call("PUT", "/api/courses/" + shaOf(walled), bmpOf(walled));
    // An unreachable goal also comes with a non-empty report array.
    EXPECT_FALSE(parse(walledAnswer)[QLatin1String("report")].toArray().isEmpty()) << walledAnswer.body;
    // A course name with a leading space is refused even for a playable picture.
    EXPECT_EQ(call("PUT", "/api/courses/" + shaOf(corridor.image()) + "?name=%20x", good).status, 422);
}

TEST_P(Api, TheQueriesTakeTheirLimitsAndRefuseWhatTheyDoNotKnow)
{
    const std::string course = stageOneSha();
    const std::string alice = join("Alice"), bob = join("Bob"), carol = join("Carol");
    // Each distinct second argument gives a different file and so a different run id, which is why
    // the three uploads do not collide.
    ASSERT_EQ(call("POST", "/api/runs", str(boardtest::fileOf(runs().slow, 0)), alice).status, 201);
    ASSERT_EQ(call("POST", "/api/runs", str(boardtest::fileOf(runs().fast, 1)), bob).status, 201);
    ASSERT_EQ(call("POST", "/api/runs", str(boardtest::fileOf(runs().slow, 2)), carol).status, 201);

    // Turns each entry into rank followed by name, for example "2Alice".
    auto names = [&](const std::string& query) {
        std::vector<std::string> n;
        const Response r = call("GET", "/api/courses/" + course + "/runs" + query);
        EXPECT_EQ(r.status, 200) << query << " " << r.body;
        for (const QJsonValue& e : parse(r).toArray())
            n.push_back(std::to_string(e[QLatin1String("rank")].toInt()) + e[QLatin1String("name")].toString().toStdString());
        return n;
    };
    using V = std::vector<std::string>;
    // Bob is fastest. Alice and Carol share the slow time but still get distinct ranks, Alice
    // ahead of Carol.
    EXPECT_EQ(names(""), (V{"1Bob", "2Alice", "3Carol"}));
    // Paging keeps the overall rank: Alice is still 2 after skipping Bob.
    EXPECT_EQ(names("?limit=1&offset=1"), (V{"2Alice"}));
    EXPECT_EQ(names("?offset=3"), V{});
    // The player filter matches regardless of case and reports the overall rank.
    EXPECT_EQ(names("?player=carol"), (V{"3Carol"}));
    EXPECT_EQ(names("?player=nobody"), V{});

    struct Case {
        std::string method, target;
        int status;
        const char* code;
    };
    const std::string zeros(64, '0');
    // A limit of 0 or 101 is refused while 1 is accepted. A checksum that is not hex answers 404
    // like an unknown one, and known paths with the wrong method answer 405.
    const Case cases[] = {
        {"GET", "/api/courses/" + course + "/runs?limit=0", 400, "bad-request"},
        {"GET", "/api/courses/" + course + "/runs?limit=101", 400, "bad-request"},
        {"GET", "/api/courses/" + course + "/runs?offset=-1", 400, "bad-request"},
        {"GET", "/api/courses/" + course + "/runs?limit=1x", 400, "bad-request"},
        {"GET", "/api/courses/" + course + "/runs?player=%ZZ", 400, "bad-request"},
        {"GET", "/api/courses/" + zeros + "/runs", 404, "unknown-course"},
        {"GET", "/api/courses/" + zeros, 404, "unknown-course"},
        {"GET", "/api/courses/not-a-checksum", 404, "unknown-course"},
        {"GET", "/api/courses/" + zeros + "/picture", 404, "unknown-course"},
        {"GET", "/api/runs/" + zeros, 404, "unknown-run"},
        {"GET", "/api/nothing", 404, "not-found"},
        {"DELETE", "/api/courses/" + course, 405, "method-not-allowed"},
        {"GET", "/api/runs", 405, "method-not-allowed"},
        {"GET", "/api/players", 405, "method-not-allowed"},
        {"POST", "/api/courses", 405, "method-not-allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        const Response r = call(c.method, c.target);
        EXPECT_EQ(r.status, c.status) << r.body;
        EXPECT_EQ(parse(r)[QLatin1String("code")].toString().toStdString(), c.code);
    }
    // The 405 answer lists the methods the course path takes.
    EXPECT_EQ(header(call("DELETE", "/api/courses/" + course), "Allow"), "GET, HEAD, PUT");

    // Every course: the built-in ones in the game's order.
    const QJsonArray courses = parse(call("GET", "/api/courses")).toArray();
    // No course was uploaded in this test, so the list holds only the 11 built-in ones.
    ASSERT_EQ(courses.size(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(courses[i][QLatin1String("name")].toString(),
                  QString::fromUtf8(builtinCourses()[std::size_t(i)].stageName));
    // An offset of 10 into 11 courses leaves one, however large the limit.
    EXPECT_EQ(parse(call("GET", "/api/courses?limit=2&offset=10")).toArray().size(), 1);
    // Upper case checksums name the same course.
    QString upper = QString::fromStdString(course).toUpper();
    EXPECT_EQ(call("GET", "/api/courses/" + upper.toStdString()).status, 200);
}

TEST_P(Api, RateLimitsCountPerAddressAndPerPlayer)
{
    // Config is changed after the fixture's board was built, so a second board, limited, is built
    // with the new limits. The fixture's board keeps the old ones and is not used below.
    config.limits.playersPerAddress = {2, 60};
    config.limits.runsPerPlayer = {2, 60};
    Board limited(pool, config, [this] { return now; });
    // Shadows the member call so that requests go to limited.
    auto call = [&](const std::string& method, const std::string& target, const std::string& body,
                    const std::string& token, const std::string& client) {
        return limited.handle({method, target, body, token.empty() ? "" : "Bearer " + token, client});
    };
    auto join = [&](const std::string& name, const std::string& client) {
        return call("POST", "/api/players", "{\"name\": \"" + name + "\"}", "", client);
    };
    EXPECT_EQ(join("a1", "198.51.100.7").status, 201);
    EXPECT_EQ(join("a2", "198.51.100.7").status, 201);
    // The third registration from one address within the window is refused, with Retry-After in
    // seconds between 1 and 60.
    const Response over = join("a3", "198.51.100.7");
    EXPECT_EQ(over.status, 429);
    EXPECT_EQ(parse(over)[QLatin1String("code")].toString(), QLatin1String("rate-limit"));
    const int retry = std::stoi(header(over, "Retry-After"));
    EXPECT_GT(retry, 0);
    EXPECT_LE(retry, 60);
    // Another address has its own count; IPv4 written as IPv6 is the same address.
    EXPECT_EQ(join("b1", "198.51.100.8").status, 201);
    // An IPv4 address written in IPv4-mapped IPv6 form shares the plain address's count.
    EXPECT_EQ(join("a4", "::ffff:198.51.100.7").status, 429);
    // IPv6 addresses count by their /64.
    EXPECT_EQ(join("c1", "2001:db8:1:2::1").status, 201);
    EXPECT_EQ(join("c2", "2001:db8:1:2::ffff").status, 201);
    EXPECT_EQ(join("c3", "2001:db8:1:2:aaaa::").status, 429);
    EXPECT_EQ(join("d1", "2001:db8:1:3::1").status, 201);
    // The next window.
    now += 60'000;
    EXPECT_EQ(join("a5", "198.51.100.7").status, 201);

    // A fresh address, so the runner's registration counts against nothing above.
    const std::string token = parse(join("runner", "192.0.2.1"))[QLatin1String("token")].toString().toStdString();
    // Two distinct runs fill the player's limit of 2; the third is refused though it comes from
    // another address.
    for (int day = 0; day < 2; ++day)
        EXPECT_EQ(call("POST", "/api/runs", str(boardtest::fileOf(runs().fast, day)), token, "192.0.2.1").status,
                  201);
    // The player's third in the window, from any address.
    EXPECT_EQ(call("POST", "/api/runs", str(boardtest::fileOf(runs().fast, 2)), token, "192.0.2.99").status, 429);
}

TEST_P(Api, ThePagesListTheCoursesAndEscapeEveryName)
{
    const std::string hostile = "<img src=x onerror=alert(1)>";
    // The escaped quotes make the stored name contain real double quotes, since join does not
    // escape.
    const std::string alice = join("Alice & \\\"Bob\\\""), evil = join("<img src=x onerror=alert(1)>");
    ASSERT_EQ(call("POST", "/api/runs", str(boardtest::fileOf(runs().fast)), alice).status, 201);
    ASSERT_EQ(call("POST", "/api/runs", str(boardtest::fileOf(runs().slow)), evil).status, 201);

    const Response index = call("GET", "/");
    ASSERT_EQ(index.status, 200);
    EXPECT_EQ(index.contentType, "text/html; charset=utf-8");
    // The policy forbids every source not allowed elsewhere in it.
    EXPECT_NE(header(index, "Content-Security-Policy").find("default-src 'none'"), std::string::npos);
    // The built-in courses in the game's order, each with its picture.
    std::size_t at = 0;
    // Each search starts where the previous name was found, so the loop checks the order as well
    // as presence.
    for (const BuiltinCourse& c : builtinCourses()) {
        const auto found = index.body.find(std::string(">") + c.stageName + "<", at);
        ASSERT_NE(found, std::string::npos) << c.stageName;
        at = found;
    }
    EXPECT_NE(index.body.find("/courses/" + stageOneSha() + "/picture.png"), std::string::npos);

    const Response page = call("GET", "/courses/" + stageOneSha());
    ASSERT_EQ(page.status, 200);
    // The raw markup must not appear anywhere in the page.
    EXPECT_EQ(page.body.find(hostile), std::string::npos) << "a name written as markup";
    const auto first = page.body.find("Alice &amp; &quot;Bob&quot;");
    const auto second = page.body.find("&lt;img src=x onerror=alert(1)&gt;");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    // Alice's fast run ranks first, so her escaped name comes before the other.
    EXPECT_LT(first, second);
    EXPECT_NE(page.body.find("/api/runs/" + hexOf(sha256Of(str(boardtest::fileOf(runs().fast))))), std::string::npos);
    EXPECT_NE(page.body.find("/api/courses/" + stageOneSha() + "/picture"), std::string::npos);
    EXPECT_NE(page.body.find("<meta name=\"viewport\""), std::string::npos);
    // The page carries no script at all.
    EXPECT_EQ(page.body.find("<script"), std::string::npos);

    EXPECT_EQ(call("GET", "/courses/" + std::string(64, '0')).status, 404);
    // Unknown page paths still answer in HTML.
    EXPECT_EQ(call("GET", "/nothing").contentType, "text/html; charset=utf-8");
    EXPECT_EQ(call("GET", "/style.css").contentType, "text/css; charset=utf-8");
    EXPECT_EQ(call("POST", "/").status, 405);
}

// The third argument names each instantiation by its engine.
INSTANTIATE_TEST_SUITE_P(BothEngines, Api, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         boardtest::engineName);

TEST(ApiWithoutDatabase, EveryRequestIsAnswered503WhileTheDatabaseCannotBeReached)
{
    ConnectionPool pool(boardtest::unreachablePostgres(), 2);
    // Default config and no clock argument; the pool's database cannot be reached.
    Board board(pool, {});
    setLogging(false);
    // Pages, API queries and the health check all fail the same way: 503 with a fixed Retry-After
    // of 5 and the code unavailable.
    for (const char* target : {"/", "/api/courses", "/api/health"}) {
        const Response r = board.handle({"GET", target, "", "", "127.0.0.1"});
        EXPECT_EQ(r.status, 503) << target;
        EXPECT_EQ(header(r, "Retry-After"), "5");
        EXPECT_EQ(parse(r)[QLatin1String("code")].toString(), QLatin1String("unavailable"));
    }
    setLogging(true);
}

} // namespace
