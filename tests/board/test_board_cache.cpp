// Answers kept in memory: never older than the database once it has told of a
// change, whichever board process made the change, and off while it cannot tell.
#include "engines.h"
#include "played_runs.h"

#include "api.h"
#include "change_watch.h"
#include "log.h"
#include "response_cache.h"
#include "tokens.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace board;
using boardtest::FreshDatabase;

namespace {

Response answer(const std::string& body)
{
    Response r;
    r.body = body;
    return r;
}

TEST(ResponseCache, KeepsAnswersOnlyWhileNothingChangedSinceTheyWereRead)
{
    ResponseCache cache;
    cache.store("/a", answer("off"), cache.generation());
    EXPECT_FALSE(cache.find("/a")) << "kept while off";
    cache.setEnabled(true);
    cache.store("/a", answer("one"), cache.generation());
    ASSERT_TRUE(cache.find("/a"));
    EXPECT_EQ(cache.find("/a")->body, "one");

    // Read before a change, kept after it: dropped.
    const std::uint64_t before = cache.generation();
    cache.invalidate();
    EXPECT_FALSE(cache.find("/a"));
    cache.store("/b", answer("stale"), before);
    EXPECT_FALSE(cache.find("/b"));
    cache.store("/b", answer("fresh"), cache.generation());
    EXPECT_EQ(cache.find("/b")->body, "fresh");

    // Turned off (the channel is down): nothing found; turned on again: empty.
    cache.setEnabled(false);
    EXPECT_FALSE(cache.find("/b"));
    cache.setEnabled(true);
    EXPECT_FALSE(cache.find("/b"));

    // An answer too large is never kept; a full cache starts again.
    ResponseCache small(4096, 1024);
    small.setEnabled(true);
    small.store("/big", answer(std::string(2000, 'x')), small.generation());
    EXPECT_FALSE(small.find("/big"));
    for (int i = 0; i < 10; ++i)
        small.store("/k" + std::to_string(i), answer(std::string(900, 'x')), small.generation());
    EXPECT_TRUE(small.find("/k9"));
    EXPECT_FALSE(small.find("/k0"));
}

// Two board processes on one database, each with its own cache and watch.
class TwoBoards : public ::testing::TestWithParam<Engine> {
protected:
    TwoBoards() { setLogging(false); }
    ~TwoBoards() override { setLogging(true); }

    struct Process {
        explicit Process(const DatabaseUrl& url) : pool(url, 2), board(pool, open()), watch(url, board.cache()) {}
        static BoardConfig open()
        {
            BoardConfig c;
            c.limits = {{0, 60}, {0, 60}, {0, 60}, {0, 60}};
            return c;
        }
        Response get(const std::string& target)
        {
            Request r{"GET", target, "", "", "127.0.0.1"};
            if (auto kept = board.cached(r))
                return *kept;
            return board.handle(r);
        }
        ConnectionPool pool;
        Board board;
        ChangeWatch watch;
    };

    static bool waitFor(const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    FreshDatabase fresh{GetParam()};
    Process one{fresh.url()}, two{fresh.url()};
};

TEST_P(TwoBoards, AnUploadThroughOneDropsWhatTheOtherKept)
{
    one.board.prepare();
    ASSERT_TRUE(waitFor([&] { return one.board.cache().enabled() && two.board.cache().enabled(); }));
    const BestRun run = boardtest::playRun(boardtest::firstStage(), 5);
    const std::string course = hexOf(std::string(run.courseSum.constData(), std::size_t(run.courseSum.size())));
    const std::string table = "/api/courses/" + course + "/runs";

    // The second process keeps the empty table.
    EXPECT_EQ(two.get(table).body, "[]");
    ASSERT_TRUE(two.board.cached({"GET", table, "", "", ""}));
    const std::uint64_t kept = two.board.cache().generation();

    const Response joined = one.board.handle({"POST", "/api/players", R"({"name": "Alice"})", "", "127.0.0.1"});
    const std::string token = QJsonDocument::fromJson(QByteArray::fromStdString(joined.body))
                                  .object()
                                  .value(QLatin1String("token"))
                                  .toString()
                                  .toStdString();
    const QByteArray file = boardtest::fileOf(run);
    const Response placed =
        one.board.handle({"POST", "/api/runs", file.toStdString(), "Bearer " + token, "127.0.0.1"});
    ASSERT_EQ(placed.status, 201) << placed.body;
    // The first process dropped its own at once; the second hears of it.
    EXPECT_FALSE(one.board.cached({"GET", table, "", "", ""}));
    // Told at the commit (PostgreSQL) or at the next look at the file (SQLite).
    ASSERT_TRUE(waitFor([&] { return two.board.cache().generation() != kept; }))
        << "the second process kept its answer after the change";
    const QJsonArray entries = QJsonDocument::fromJson(QByteArray::fromStdString(two.get(table).body)).array();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].toObject().value(QLatin1String("name")).toString(), QLatin1String("Alice"));
}

INSTANTIATE_TEST_SUITE_P(BothEngines, TwoBoards, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         boardtest::engineName);

TEST(ChangeWatch, WithoutItsDatabaseTheCacheStaysOff)
{
    setLogging(false);
    ResponseCache cache;
    {
        ChangeWatch watch(boardtest::unreachablePostgres(), cache);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cache.store("/a", answer("x"), cache.generation());
        EXPECT_FALSE(cache.enabled());
        EXPECT_FALSE(cache.find("/a"));
    }
    setLogging(true);
}

} // namespace
