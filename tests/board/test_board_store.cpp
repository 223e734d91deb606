// The board's store on both engines, the same tests on each: the schema's
// migrations, players, courses, runs with each player's best, the rate-limit
// counters, transactions, and writers at the same time.
#include "engines.h"

#include "store.h"

#include <gtest/gtest.h>
#include <thread>

using namespace board;
using boardtest::FreshDatabase;

namespace {

// Runs once per engine, and each test gets its own fresh database. Members are initialised in
// declaration order, so `fresh`, `db` and `store` must keep this order: `db` is opened from
// `fresh`, and `store` is built on `*db`.
class Store : public ::testing::TestWithParam<Engine> {
protected:
    FreshDatabase fresh{GetParam()};
    std::unique_ptr<Database> db = fresh.open();
    BoardStore store{*db};

    std::int64_t player(const std::string& name)
    {
        // The name key is "key:" plus the name. The token digest is 31 zero bytes, then the name's
        // first character, then the name, so "a" gives 31 zeros followed by "aa". Every
        // helper-made player therefore has its own digest. A taken key makes addPlayer return
        // empty, which is turned into an exception.
        const auto p = store.addPlayer(name, "key:" + name, std::string(31, '\0') + name.substr(0, 1) + name, 1);
        if (!p)
            throw std::runtime_error("name taken");
        return p->id;
    }
    std::string course(const std::string& sha, std::optional<int> builtin = std::nullopt)
    {
        // The result of addCourse is ignored, so a checksum that is already stored passes
        // silently. The checksum is returned so callers can use it directly as the course key.
        store.addCourse({sha, "course " + sha, builtin, "BM picture", "png", 1});
        return sha;
    }
    Placement run(const std::string& sha, const std::string& course, std::int64_t player, std::int64_t hundredths)
    {
        // Both timestamps are fixed, and the file contents are derived from the run's checksum.
        // The Placement that addRun computes for this upload is returned unchanged.
        return store.addRun({sha, course, player, hundredths, 1'700'000'000'000, 1'700'000'000'000, "ZVXR" + sha});
    }
    std::vector<std::pair<std::string, std::int64_t>> table(const std::string& course)
    {
        std::vector<std::pair<std::string, std::int64_t>> t;
        // Reads up to 100 entries from the top. Each rank must equal its position plus one, so
        // players with equal times still get distinct, consecutive ranks.
        for (const RankEntry& e : store.ranking(course, 100, 0)) {
            EXPECT_EQ(e.rank, std::int64_t(t.size()) + 1);
            t.emplace_back(e.name, e.hundredths);
        }
        return t;
    }
};

TEST_P(Store, MigrationsAreAppliedOnceAndANewerSchemaIsRefused)
{
    // Applied by the fixture; again it changes nothing.
    EXPECT_EQ(migrate(*db), migrations().back().number);
    // There is one row per migration, so the second migrate call above added nothing.
    EXPECT_EQ(db->query("SELECT COUNT(*) FROM schema_migrations")[0].integer(0), std::int64_t(migrations().size()));
    // Every table of the schema is there.
    for (const char* table : {"players", "courses", "runs", "bests", "rate_counters"})
        EXPECT_NO_THROW(db->query(std::string("SELECT COUNT(*) FROM ") + table)) << table;

    // Marks version 99 as applied. migrate must then refuse the database with Kind::Failed, and
    // the message must name 99.
    db->query("INSERT INTO schema_migrations (version, applied_ms) VALUES ($1, $2)", {std::int64_t(99), std::int64_t(1)});
    try {
        migrate(*db);
        FAIL() << "a newer schema was taken";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::Failed);
        EXPECT_NE(std::string(e.what()).find("99"), std::string::npos) << e.what();
    }
}

TEST_P(Store, ProcessesStartingTogetherMigrateOneAfterTheOther)
{
    // A second fresh database, migrated by four connections at once.
    FreshDatabase other(GetParam());
    auto wipe = other.open();
    // Drops runs and bests before the players and courses they refer to. This leaves the four
    // connections below an empty database to migrate.
    for (const char* table : {"rate_counters", "bests", "runs", "courses", "players", "schema_migrations"})
        wipe->execute(std::string("DROP TABLE ") + table);
    std::vector<std::thread> threads;
    std::atomic<int> done{0}, failed{0};
    // Each thread opens its own connection. `done` counts migrations that reached the last number,
    // and `failed` counts those that threw. All four must succeed.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            try {
                auto db = other.open();
                if (migrate(*db) == migrations().back().number)
                    ++done;
            } catch (const std::exception& e) {
                ++failed;
                ADD_FAILURE() << e.what();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(done, 4);
    EXPECT_EQ(failed, 0);
    // Each migration is recorded exactly once, so no concurrent migrator applied a step twice.
    EXPECT_EQ(wipe->query("SELECT COUNT(*) FROM schema_migrations")[0].integer(0), std::int64_t(migrations().size()));
}

TEST_P(Store, PlayersAreFoundByTheirTokensDigestAndNameKeysAreUnique)
{
    const std::string digest(32, '\x07');
    std::string zeros(32, '\0'); // bytes are kept as bytes, zeros included
    // Alice is stored under the key "alice".
    const auto alice = store.addPlayer("Alice", "alice", digest, 5);
    ASSERT_TRUE(alice);
    // Refused only because the key argument equals Alice's. The display name and digest both
    // differ.
    EXPECT_FALSE(store.addPlayer("ALICE", "alice", std::string(32, '\x08'), 6)) << "a taken name key";
    const auto zero = store.addPlayer("ゼロ 🎌", "ゼロ 🎌", zeros, 7);
    ASSERT_TRUE(zero);

    ASSERT_TRUE(store.playerByToken(digest));
    EXPECT_EQ(store.playerByToken(digest)->id, alice->id);
    EXPECT_EQ(store.playerByToken(digest)->name, "Alice");
    EXPECT_EQ(store.playerByToken(zeros)->name, "ゼロ 🎌");
    // A digest that differs from Alice's only in its last byte finds nobody, so lookup compares
    // the whole digest.
    std::string other = digest;
    other.back() = '\x06';
    EXPECT_FALSE(store.playerByToken(other));
    EXPECT_FALSE(store.playerByToken(""));
}

TEST_P(Store, ACourseIsKeptOnceAndBuiltInCoursesComeFirstThenTheMostPlayed)
{
    // The picture contains a zero byte, and it must come back intact.
    EXPECT_TRUE(store.addCourse({"c1", "one", std::nullopt, std::string("BM\0\1", 4), "png1", 10}));
    // The second insert of c1 returns false. The stored name, picture and png stay those of the
    // first insert.
    EXPECT_FALSE(store.addCourse({"c1", "renamed", std::nullopt, "other", "other", 11}));
    EXPECT_EQ(store.course("c1")->name, "one");
    EXPECT_EQ(*store.picture("c1"), std::string("BM\0\1", 4));
    EXPECT_EQ(*store.png("c1"), "png1");
    EXPECT_FALSE(store.course("none"));
    EXPECT_FALSE(store.picture("none"));

    course("c2");
    // b1 is inserted before b0, yet both lists below put b0 first. Insertion order therefore does
    // not decide their position.
    store.putBuiltinCourse({"b1", "ステージ2", 1, "bmp", "png", 1});
    store.putBuiltinCourse({"b0", "ステージ1", 0, "bmp", "png", 1});
    // A built-in course whose checksum was shared before takes the game's name.
    store.putBuiltinCourse({"c1", "旧ステージ1", 2, "bmp", "png", 1});
    // The built-in checksums are b0, b1 and c1, with built-in numbers 0, 1 and 2; c1 was turned
    // from an ordinary course into a built-in one.
    EXPECT_EQ(store.builtinCourseSums(), (std::vector<std::string>{"b0", "b1", "c1"}));
    course("c3");
    const auto a = player("a"), b = player("b");
    run("r1", "c3", a, 500);
    run("r2", "c3", b, 400);
    run("r3", "c2", a, 300);

    std::vector<std::string> order;
    for (const CourseSummary& c : store.courses(100, 0))
        order.push_back(c.sha256);
    // Built-in courses come first, by number. Next is c3, with runs from two players, then c2,
    // with one run.
    EXPECT_EQ(order, (std::vector<std::string>{"b0", "b1", "c1", "c3", "c2"}));
    const auto c3 = store.course("c3");
    // Two players ran c3, and its best is b's 400. b0 has no runs, so its best is empty.
    EXPECT_EQ(c3->players, 2);
    EXPECT_EQ(c3->best, 400);
    EXPECT_FALSE(c3->builtin);
    EXPECT_EQ(store.course("c1")->builtin, 2);
    EXPECT_EQ(store.course("c1")->name, "旧ステージ1");
    EXPECT_FALSE(store.course("b0")->best);
    // A page of two from offset 3 in the five-course order starts at c3 (index 3) and also holds
    // c2.
    EXPECT_EQ(store.courses(2, 3).size(), 2u);
    EXPECT_EQ(store.courses(2, 3)[0].sha256, "c3");
}

TEST_P(Store, TheTableHasEachPlayersBestAndEqualTimesGoToTheEarlierUpload)
{
    const std::string c = course("c");
    const auto a = player("a"), b = player("b"), d = player("d"), e = player("e");
    // Each row: the run, its player, its time; the place its player then has
    // and the players on the course.
    struct Upload {
        const char* run;
        std::int64_t player;
        std::int64_t hundredths;
        std::int64_t rank, players, best;
    };
    // For each upload, `rank`, `players` and `best` are the uploader's position, the player count
    // and the uploader's best just after that upload. For example, d's 800 in r5 ties b's 800 from
    // r2, so d ranks 2nd behind b, with a's 850 in 3rd.
    const Upload uploads[] = {
        {"r1", a, 900, 1, 1, 900},
        {"r2", b, 800, 1, 2, 800},
        {"r3", a, 850, 2, 2, 850}, // a improves, still behind b
        {"r4", a, 870, 2, 2, 850}, // slower: a's best stays
        {"r5", d, 800, 2, 3, 800}, // as fast as b, later: behind b
        {"r6", b, 800, 1, 3, 800}, // b's own equal time: the earlier run stays
        {"r7", e, 700, 1, 4, 700},
    };
    for (const Upload& u : uploads) {
        SCOPED_TRACE(u.run);
        // The Placement echoes the upload's course, run and time. It adds the player's best and
        // rank after the upload.
        const Placement p = run(u.run, c, u.player, u.hundredths);
        EXPECT_EQ(p.course, c);
        EXPECT_EQ(p.run, u.run);
        EXPECT_EQ(p.hundredths, u.hundredths);
        EXPECT_EQ(p.best, u.best);
        EXPECT_EQ(p.rank, u.rank);
        EXPECT_EQ(p.players, u.players);
    }
    using T = std::vector<std::pair<std::string, std::int64_t>>;
    // One entry per player, ordered by best time and then by earlier upload. b (r2) comes before d
    // (r5), both at 800.
    EXPECT_EQ(table(c), (T{{"e", 700}, {"b", 800}, {"d", 800}, {"a", 850}}));
    // b's entry is the earlier of the two equal runs.
    EXPECT_EQ(store.ranking(c, 100, 0)[1].run, "r2");
    // The limit is 2 and the offset 2, so this is the third and fourth places. Ranks count from
    // the top of the table, not from the page. An offset of 4, equal to the player count, gives an
    // empty page.
    const auto page = store.ranking(c, 2, 2);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].rank, 3);
    EXPECT_EQ(page[0].name, "d");
    EXPECT_TRUE(store.ranking(c, 10, 4).empty());

    // rankingOf looks a player up by name key. The fixture gave a the key "key:a", and a's entry
    // is rank 4 with r3, the run of a's best.
    const auto of = store.rankingOf(c, "key:a");
    ASSERT_TRUE(of);
    EXPECT_EQ(of->rank, 4);
    EXPECT_EQ(of->run, "r3");
    EXPECT_FALSE(store.rankingOf(c, "key:nobody"));
    // The placement of a stored run: where its player stands now.
    EXPECT_EQ(store.placement("r1")->rank, 4);
    EXPECT_EQ(store.placement("r1")->hundredths, 900);
    EXPECT_EQ(store.placement("r1")->best, 850);
    EXPECT_FALSE(store.placement("none"));
    // run() and runFile() return a stored run's player and its file contents, which the helper
    // derived from the run's checksum.
    EXPECT_EQ(store.run("r4")->player, a);
    EXPECT_EQ(*store.runFile("r4"), "ZVXRr4");
}

TEST_P(Store, AFailedUploadLeavesNothingBehind)
{
    const std::string c = course("c");
    const auto a = player("a"), b = player("b");
    run("r1", c, a, 900);
    // The same file again: the key is taken, the transaction rolled back.
    try {
        // b uploads run checksum r1 again, which must fail with Kind::Duplicate.
        run("r1", c, b, 100);
        FAIL() << "a second copy of a run was kept";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::Duplicate) << e.what();
    }
    // A run for a player who does not exist: refused, nothing kept.
    EXPECT_THROW(run("r2", c, 12345, 100), StoreError);
    // One run, one best and one player on the course remain. Neither failed upload left a row in
    // runs or bests.
    EXPECT_EQ(db->query("SELECT COUNT(*) FROM runs")[0].integer(0), 1);
    EXPECT_EQ(db->query("SELECT COUNT(*) FROM bests")[0].integer(0), 1);
    EXPECT_EQ(store.course(c)->players, 1);
    // The connection goes on working after the failures.
    EXPECT_EQ(run("r3", c, b, 800).rank, 1);
}

TEST_P(Store, RateCountersCountPerBucketAndWindowAndForgetOldWindows)
{
    // `hit` counts per pair of bucket and window: "runs 1" in window 1000 reaches 2, "runs 2"
    // there starts at 1, and window 2000 counts separately.
    EXPECT_EQ(store.hit("runs 1", 1000, 0), 1);
    EXPECT_EQ(store.hit("runs 1", 1000, 0), 2);
    EXPECT_EQ(store.hit("runs 2", 1000, 0), 1);
    EXPECT_EQ(store.hit("runs 1", 2000, 0), 1);
    EXPECT_EQ(store.hit("runs 1", 2000, 0), 2);
    // A new window that forgets those before 2000.
    EXPECT_EQ(store.hit("runs 1", 3000, 2000), 1);
    EXPECT_EQ(db->query("SELECT COUNT(*) FROM rate_counters")[0].integer(0), 2);
    // Window 2000 survived the cleanup, so its count continues from 2 to 3.
    EXPECT_EQ(store.hit("runs 1", 2000, 0), 3);
}

TEST_P(Store, WritersAtTheSameTimeKeepEveryRun)
{
    const std::string c = course("c");
    // Writer w's run i takes 1000 - i - 100w hundredths, so every run is a writer's new best.
    // Higher w is faster: p5 ends at 486 and p0 at 986.
    constexpr int Writers = 6, Runs = 15;
    std::vector<std::int64_t> players;
    for (int w = 0; w < Writers; ++w)
        players.push_back(player("p" + std::to_string(w)));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < Writers; ++w)
        threads.emplace_back([&, w] {
            try {
                auto own = fresh.open();
                BoardStore s(*own);
                for (int i = 0; i < Runs; ++i)
                    s.addRun({"r" + std::to_string(w) + "-" + std::to_string(i), c, players[std::size_t(w)],
                              1000 - i - w * 100, 1, 1, "file"});
            } catch (const std::exception& e) {
                ++failures;
                ADD_FAILURE() << e.what();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    // All 6 × 15 = 90 runs are kept.
    EXPECT_EQ(db->query("SELECT COUNT(*) FROM runs")[0].integer(0), Writers * Runs);
    const auto t = table(c);
    ASSERT_EQ(t.size(), std::size_t(Writers));
    for (int w = 0; w < Writers; ++w) // the fastest writer first, each with its last (best) run
        EXPECT_EQ(t[std::size_t(w)], std::make_pair("p" + std::to_string(Writers - 1 - w),
                                                    std::int64_t(1000 - (Runs - 1) - (Writers - 1 - w) * 100)));
}

// Every Store test runs on both engines, and engineName names each instance.
INSTANTIATE_TEST_SUITE_P(BothEngines, Store, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         boardtest::engineName);

TEST(DatabaseUrl, NamesTheEngineAndHidesPasswords)
{
    struct Case {
        const char* text;
        bool ok;
        Engine engine;
        const char* target;
        const char* shown;
    };
    // A password is replaced by *** in `shown`, whether it sits in the user part or in a password
    // query parameter. `target` keeps the full text. SQLite URLs and bare paths resolve to the
    // file path and are shown as "sqlite:path". An unknown scheme, empty text or "sqlite:" with no
    // path is refused.
    const Case cases[] = {
        {"postgresql://board@db.example:5432/board", true, Engine::PostgreSQL,
         "postgresql://board@db.example:5432/board", "postgresql://board@db.example:5432/board"},
        {"postgres://board:s3cret@db/board", true, Engine::PostgreSQL, "postgres://board:s3cret@db/board",
         "postgres://board:***@db/board"},
        {"postgresql:///board?password=s3cret&sslmode=require", true, Engine::PostgreSQL,
         "postgresql:///board?password=s3cret&sslmode=require", "postgresql:///board?password=***&sslmode=require"},
        {"sqlite:///var/lib/zorvakboard/board.sqlite", true, Engine::SQLite, "/var/lib/zorvakboard/board.sqlite",
         "sqlite:/var/lib/zorvakboard/board.sqlite"},
        {"sqlite:board.sqlite", true, Engine::SQLite, "board.sqlite", "sqlite:board.sqlite"},
        {"/tmp/board.sqlite", true, Engine::SQLite, "/tmp/board.sqlite", "sqlite:/tmp/board.sqlite"},
        {"mysql://x@y/z", false, Engine::SQLite, "", ""},
        {"", false, Engine::SQLite, "", ""},
        {"sqlite:", false, Engine::SQLite, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        const auto url = parseDatabaseUrl(c.text, &why);
        ASSERT_EQ(url.has_value(), c.ok) << why;
        if (!url) {
            // Every refusal explains itself.
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(url->engine, c.engine);
        EXPECT_EQ(url->target, c.target);
        EXPECT_EQ(url->shown, c.shown);
    }
}

TEST(DatabaseFiles, ANewSQLiteFileAndItsFolderAreTheOwnersAlone)
{
    QTemporaryDir dir;
    // None of the folders on this path exist yet, so opening and migrating must create them.
    const std::string path = dir.filePath(QStringLiteral("new/folder/board.sqlite")).toStdString();
    auto db = openDatabase(*parseDatabaseUrl(path, nullptr));
    migrate(*db);
    // In Qt's permission flags, 0x0077 covers the group and other bits, so only the owner may read
    // or write.
    EXPECT_EQ(QFile::permissions(QString::fromStdString(path)) & 0x0077, 0) << "the file is readable by others";
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("new"))).permissions() & 0x0077, 0);
}

TEST(DatabaseFiles, AnUnreachablePostgreSQLIsUnavailable)
{
    // A loopback port nobody listens on.
    try {
        // A refused connection must be reported as Kind::Unavailable, not Failed.
        openDatabase(boardtest::unreachablePostgres());
        FAIL() << "connected to nothing";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::Unavailable);
    }
}

} // namespace
