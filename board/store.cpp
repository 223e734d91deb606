/*
 * Carries out BoardStore's reads and writes as parameterised SQL on one Database, with the same
 * text for SQLite and PostgreSQL. Each change made through inTransaction, adding a course or a run
 * or putting a built-in course, calls announceChange() inside the transaction, so the notice
 * leaves with the commit. A course's table orders bests by time, then by run id, so equal times
 * rank in upload order. placementIn and rankingOf find a rank by counting the bests ahead in that
 * same order. A unique violation arrives as StoreError Duplicate, which addPlayer turns into an
 * empty result.
 */
#include "store.h"

#include "change_watch.h"

namespace board {

namespace {

// XORs every byte pair and ORs the results, so the time taken depends on the length and not on
// where the first difference lies; unequal lengths return at once.
bool sameDigest(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// The first column of the first row, as bytes, or nothing when no row matched; any further rows
// are ignored.
std::optional<std::string> single(const Rows& rows)
{
    if (rows.empty())
        return std::nullopt;
    return rows[0].blob(0);
}

// Reads a row shaped by CourseColumns. builtin is null for an ordinary course, and best is null
// for a course with no runs, since MIN over no rows is null while COUNT gives 0.
CourseSummary summary(const Row& row)
{
    CourseSummary c;
    c.sha256 = row.text(0);
    c.name = row.text(1);
    if (!row.isNull(2))
        c.builtin = int(row.integer(2));
    c.players = row.integer(3);
    if (!row.isNull(4))
        c.best = row.integer(4);
    return c;
}

// A course with its count of players and best time, from its best runs.
constexpr const char* CourseColumns =
    "SELECT c.sha256, c.name, c.builtin, COUNT(b.player), MIN(b.hundredths) "
    "FROM courses c LEFT JOIN bests b ON b.course = c.sha256 ";

// The columns are the player's name, the best time, when that run was played, its file checksum
// and its run id; rankingOf uses the id to break ties.
constexpr const char* RankingColumns =
    "SELECT p.name, b.hundredths, r.played_ms, r.sha256, b.run "
    "FROM bests b JOIN players p ON p.id = b.player JOIN runs r ON r.id = b.run ";

} // namespace

// A Duplicate from the insert, such as a name key already taken, becomes nothing; any other
// StoreError propagates. The new id comes back through RETURNING, which both engines support.
std::optional<Player> BoardStore::addPlayer(const std::string& name, const std::string& nameKey,
                                            const std::string& tokenSha256, std::int64_t nowMs)
{
    try {
        const Rows rows = db_.query("INSERT INTO players (name, name_key, token_sha256, created_ms) "
                                    "VALUES ($1, $2, $3, $4) RETURNING id",
                                    {name, nameKey, Blob{tokenSha256}, nowMs});
        return Player{rows.at(0).integer(0), name};
    } catch (const StoreError& e) {
        if (e.kind() == StoreError::Kind::Duplicate)
            return std::nullopt;
        throw;
    }
}

std::optional<Player> BoardStore::playerByToken(const std::string& tokenSha256)
{
    // Looks the row up by the digest itself, then compares the stored digest byte by byte in
    // constant time before accepting it.
    const Rows rows = db_.query("SELECT id, name, token_sha256 FROM players WHERE token_sha256 = $1",
                                {Blob{tokenSha256}});
    if (rows.empty() || !sameDigest(rows[0].blob(2), tokenSha256))
        return std::nullopt;
    return Player{rows[0].integer(0), rows[0].text(1)};
}

bool BoardStore::addCourse(const NewCourse& c)
{
    // An absent place binds as SQL NULL, which courses() sorts after every built-in course.
    const Value builtin = c.builtin ? Value(std::int64_t(*c.builtin)) : Value();
    return inTransaction(db_, [&] {
        // DO NOTHING returns no row for a known checksum, so an empty result means nothing changed
        // and no notice is sent.
        const Rows rows = db_.query("INSERT INTO courses (sha256, name, builtin, picture, png, created_ms) "
                                    "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (sha256) DO NOTHING RETURNING sha256",
                                    {c.sha256, c.name, builtin, Blob{c.picture}, Blob{c.png}, c.createdMs});
        if (!rows.empty())
            announceChange();
        return !rows.empty();
    });
}

void BoardStore::announceChange()
{
    // On SQLite nothing is sent. On PostgreSQL, pg_notify holds the notice until the transaction
    // commits and drops it on rollback.
    if (db_.engine() == Engine::PostgreSQL)
        db_.query("SELECT pg_notify($1, '')", {std::string(ChangeChannel)});
}

void BoardStore::putBuiltinCourse(const NewCourse& c)
{
    inTransaction(db_, [&] {
        // Unlike addCourse, a known checksum keeps its picture and png but takes the new name and
        // place. A course with no place is stored as place 0, not NULL, and the notice goes out
        // even when nothing differed.
        db_.query("INSERT INTO courses (sha256, name, builtin, picture, png, created_ms) "
                  "VALUES ($1, $2, $3, $4, $5, $6) "
                  "ON CONFLICT (sha256) DO UPDATE SET name = excluded.name, builtin = excluded.builtin",
                  {c.sha256, c.name, std::int64_t(c.builtin.value_or(0)), Blob{c.picture}, Blob{c.png}, c.createdMs});
        announceChange();
    });
}

std::vector<std::string> BoardStore::builtinCourseSums()
{
    std::vector<std::string> sums;
    // Ordered by place, so the sums come back in the game's order.
    for (const Row& row : db_.query("SELECT sha256 FROM courses WHERE builtin IS NOT NULL ORDER BY builtin"))
        sums.push_back(row.text(0));
    return sums;
}

std::optional<CourseSummary> BoardStore::course(const std::string& sha256)
{
    // GROUP BY folds the LEFT JOIN into one row per course; an unknown checksum yields no row.
    const Rows rows = db_.query(std::string(CourseColumns) + "WHERE c.sha256 = $1 GROUP BY c.sha256, c.name, c.builtin",
                                {sha256});
    if (rows.empty())
        return std::nullopt;
    return summary(rows[0]);
}

std::vector<CourseSummary> BoardStore::courses(std::int64_t limit, std::int64_t offset)
{
    std::vector<CourseSummary> list;
    // Nulls-last is written as a CASE so that both engines sort alike: built-ins by place, then
    // the rest by players descending, then by age and checksum. That makes the order total, so
    // pages taken with LIMIT and OFFSET do not overlap.
    const Rows rows = db_.query(std::string(CourseColumns) +
                                    "GROUP BY c.sha256, c.name, c.builtin, c.created_ms "
                                    "ORDER BY CASE WHEN c.builtin IS NULL THEN 1 ELSE 0 END, c.builtin, "
                                    "COUNT(b.player) DESC, c.created_ms, c.sha256 LIMIT $1 OFFSET $2",
                                {limit, offset});
    list.reserve(rows.size());
    for (const Row& row : rows)
        list.push_back(summary(row));
    return list;
}

std::optional<std::string> BoardStore::picture(const std::string& sha256)
{
    return single(db_.query("SELECT picture FROM courses WHERE sha256 = $1", {sha256}));
}

std::optional<std::string> BoardStore::png(const std::string& sha256)
{
    return single(db_.query("SELECT png FROM courses WHERE sha256 = $1", {sha256}));
}

std::optional<StoredRun> BoardStore::run(const std::string& sha256)
{
    const Rows rows = db_.query("SELECT player, course, hundredths FROM runs WHERE sha256 = $1", {sha256});
    if (rows.empty())
        return std::nullopt;
    return StoredRun{rows[0].integer(0), rows[0].text(1), rows[0].integer(2)};
}

std::optional<std::string> BoardStore::runFile(const std::string& sha256)
{
    return single(db_.query("SELECT file FROM runs WHERE sha256 = $1", {sha256}));
}

Placement BoardStore::addRun(const NewRun& r)
{
    return inTransaction(db_, [&] {
        // A file already on the board fails this insert and throws before the best is touched.
        const Rows ids = db_.query("INSERT INTO runs (sha256, course, player, hundredths, played_ms, uploaded_ms, file) "
                                   "VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id",
                                   {r.sha256, r.course, r.player, r.hundredths, r.playedMs, r.uploadedMs, Blob{r.file}});
        const std::int64_t id = ids.at(0).integer(0);
        // The player's best: a run replaces it only when faster, so of equal
        // times the earlier upload stays.
        db_.query("INSERT INTO bests (course, player, hundredths, run) VALUES ($1, $2, $3, $4) "
                  "ON CONFLICT (course, player) DO UPDATE SET hundredths = excluded.hundredths, run = excluded.run "
                  "WHERE excluded.hundredths < bests.hundredths",
                  {r.course, r.player, r.hundredths, id});
        // Sent even when a slower run leaves the best unchanged, since the run itself is new.
        announceChange();
        // Read inside the same transaction, so the placement already reflects this run's best.
        return placementIn(r.course, r.player, r.sha256, r.hundredths);
    });
}

std::optional<Placement> BoardStore::placement(const std::string& runSha256)
{
    const std::optional<StoredRun> stored = run(runSha256);
    if (!stored)
        return std::nullopt;
    return placementIn(stored->course, stored->player, runSha256, stored->hundredths);
}

Placement BoardStore::placementIn(const std::string& course, std::int64_t player, const std::string& run,
                                  std::int64_t hundredths)
{
    Placement p;
    p.course = course;
    p.run = run;
    p.hundredths = hundredths;
    // The rank is that of the player's best, not of this run. For example, a 5000 run by a player
    // whose best is 4200 reports best 4200 and that best's place.
    const Rows best = db_.query("SELECT hundredths, run FROM bests WHERE course = $1 AND player = $2", {course, player});
    if (best.empty())
        throw StoreError(StoreError::Kind::Failed, "a run without its player's best");
    p.best = best[0].integer(0);
    // The bests ahead are those strictly faster, or equally fast with a smaller run id. For
    // example, bests of 4100, 4200 (run 7) and 4200 (run 9) have two ahead of run 9, which places
    // it third.
    const Rows ahead = db_.query("SELECT COUNT(*) FROM bests WHERE course = $1 AND "
                                "(hundredths < $2 OR (hundredths = $2 AND run < $3))",
                                {course, p.best, best[0].integer(1)});
    p.rank = ahead.at(0).integer(0) + 1;
    p.players = db_.query("SELECT COUNT(*) FROM bests WHERE course = $1", {course}).at(0).integer(0);
    return p;
}

std::vector<RankEntry> BoardStore::ranking(const std::string& course, std::int64_t limit, std::int64_t offset)
{
    std::vector<RankEntry> entries;
    const Rows rows = db_.query(std::string(RankingColumns) +
                                    "WHERE b.course = $1 ORDER BY b.hundredths, b.run LIMIT $2 OFFSET $3",
                                {course, limit, offset});
    entries.reserve(rows.size());
    // Ranks continue from the offset, so with offset 20 the first row gets 21. Equal times get
    // distinct ranks, in run-id order.
    std::int64_t rank = offset;
    for (const Row& row : rows)
        entries.push_back({++rank, row.text(0), row.integer(1), row.integer(2), row.text(3)});
    return entries;
}

std::optional<RankEntry> BoardStore::rankingOf(const std::string& course, const std::string& nameKey)
{
    // Only the first matching row is used.
    const Rows rows = db_.query(std::string(RankingColumns) + "WHERE b.course = $1 AND p.name_key = $2",
                                {course, nameKey});
    if (rows.empty())
        return std::nullopt;
    const Row& row = rows[0];
    // The same count as in placementIn, taking the best's time and run id from columns 1 and 4.
    const Rows ahead = db_.query("SELECT COUNT(*) FROM bests WHERE course = $1 AND "
                                "(hundredths < $2 OR (hundredths = $2 AND run < $3))",
                                {course, row.integer(1), row.integer(4)});
    return RankEntry{ahead.at(0).integer(0) + 1, row.text(0), row.integer(1), row.integer(2), row.text(3)};
}

std::int64_t BoardStore::hit(const std::string& bucket, std::int64_t windowStart, std::int64_t forgetBefore)
{
    // One statement either opens the window at 1 or adds one, and returns the new total.
    const std::int64_t hits =
        db_.query("INSERT INTO rate_counters (bucket, window_start, hits) VALUES ($1, $2, 1) "
                  "ON CONFLICT (bucket, window_start) DO UPDATE SET hits = rate_counters.hits + 1 RETURNING hits",
                  {bucket, windowStart})
            .at(0)
            .integer(0);
    // Only the first hit in a bucket's window sweeps old counters, so the sweep runs once per
    // bucket per window rather than on every hit. For example, the first hit in window 60000 with
    // forgetBefore 60000 deletes every row from window 0.
    if (hits == 1)
        db_.query("DELETE FROM rate_counters WHERE window_start < $1", {forgetBefore});
    return hits;
}

} // namespace board
