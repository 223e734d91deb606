#pragma once
// What the board keeps, as questions and changes on one database connection:
// players, courses, runs with each player's best per course, and the counters
// of the rate limits. Written once for both engines; every statement takes its
// values as parameters.
#include "database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace board {

struct Player {
    std::int64_t id = 0;
    std::string name;
};

struct CourseSummary {
    std::string sha256; // hex, lower case: the checksum best-run files carry
    std::string name;
    std::optional<int> builtin; // its place among the built-in courses
    std::int64_t players = 0;   // players with a run on it
    std::optional<std::int64_t> best; // the best time, hundredths
};

struct NewCourse {
    std::string sha256;
    std::string name;
    std::optional<int> builtin;
    std::string picture; // the BMP file
    std::string png;     // the course as pages show it
    std::int64_t createdMs = 0;
};

struct NewRun {
    std::string sha256; // of the file, hex: the run's name on the board
    std::string course;
    std::int64_t player = 0;
    std::int64_t hundredths = 0;
    std::int64_t playedMs = 0;
    std::int64_t uploadedMs = 0;
    std::string file;
};

// One line of a course's table: a player's best run.
struct RankEntry {
    std::int64_t rank = 0;
    std::string name;
    std::int64_t hundredths = 0;
    std::int64_t playedMs = 0;
    std::string run;
};

// Where a player stands on a course after an upload.
struct Placement {
    std::string course;
    std::string run;
    std::int64_t hundredths = 0; // of the run uploaded
    std::int64_t best = 0;       // the player's best on the course
    std::int64_t rank = 0;       // the place of that best, from 1
    std::int64_t players = 0;    // players on the course
};

struct StoredRun {
    std::int64_t player = 0;
    std::string course;
    std::int64_t hundredths = 0;
};

class BoardStore {
public:
    explicit BoardStore(Database& db) : db_(db) {}
    Database& database() { return db_; }

    // The new player, or nothing when the name key is taken.
    std::optional<Player> addPlayer(const std::string& name, const std::string& nameKey,
                                    const std::string& tokenSha256, std::int64_t nowMs);
    // The player whose token has this SHA-256; the stored digest is compared
    // in constant time.
    std::optional<Player> playerByToken(const std::string& tokenSha256);

    // True when the course is new, false when its checksum was known (nothing
    // changes then).
    bool addCourse(const NewCourse& course);
    // Puts a built-in course in place under the game's name (a known checksum
    // takes the name and place).
    void putBuiltinCourse(const NewCourse& course);
    std::vector<std::string> builtinCourseSums();
    std::optional<CourseSummary> course(const std::string& sha256);
    // Built-in courses first (in the game's order), then the most played.
    std::vector<CourseSummary> courses(std::int64_t limit, std::int64_t offset);
    std::optional<std::string> picture(const std::string& sha256);
    std::optional<std::string> png(const std::string& sha256);

    std::optional<StoredRun> run(const std::string& sha256);
    std::optional<std::string> runFile(const std::string& sha256);
    // Keeps the run and the player's best, in one transaction; where the
    // player stands once it is committed. Throws StoreError Duplicate when the
    // same file is on the board already.
    Placement addRun(const NewRun& run);
    // Where the player stands on the run's course (the run on the board).
    std::optional<Placement> placement(const std::string& runSha256);
    // One entry per player, their best; equal times in upload order.
    std::vector<RankEntry> ranking(const std::string& course, std::int64_t limit, std::int64_t offset);
    // The entry of the player with this name key (names.h), if they have a run on it.
    std::optional<RankEntry> rankingOf(const std::string& course, const std::string& nameKey);

    // Counts a hit on a rate-limit bucket in the window that starts at
    // windowStart; the hits in it so far, this one included. Counters of
    // windows that began before forgetBefore are removed as new windows open.
    std::int64_t hit(const std::string& bucket, std::int64_t windowStart, std::int64_t forgetBefore);

private:
    // Tells every board process of a change (PostgreSQL; inside the
    // transaction, so it goes out with the commit).
    void announceChange();
    Placement placementIn(const std::string& course, std::int64_t player, const std::string& run,
                          std::int64_t hundredths);
    Database& db_;
};

} // namespace board
