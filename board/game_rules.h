#pragma once
// What the board asks of the game's own code: the built-in courses, the course
// check of a shared picture, the best-run file reader and the verifier. The
// only part of the board that sees the game's headers.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct BestRun;

namespace board {

struct BuiltinCourseData {
    std::string sha256; // hex: the checksum the game's best-run files carry
    std::string name;   // UTF-8, as the game names the stage
    int order = 0;      // its place in the game's stage table
    std::string picture; // the BMP file
    std::string png;
};

// The eleven built-in courses, in the game's order (made once, then kept).
const std::vector<BuiltinCourseData>& builtinCourseData();

struct CourseUpload {
    std::string sha256; // hex checksum of the picture as the game reads it
    std::string png;
    QString reason;     // Japanese; empty when it is a playable course
    QString code;       // unreadable-picture, not-a-course, unreachable
    QStringList report; // the course check's findings, one a line

    bool ok() const { return reason.isEmpty(); }
};

// Reads a course picture as the game does and checks it: a course has a real
// legend in its header and a route from the start to the goal.
CourseUpload checkCourseUpload(const std::string& bmp);

// A best-run file as read, ready to be verified.
struct RunFile {
    std::shared_ptr<const BestRun> run; // null when unreadable
    std::string courseSha256;           // hex
    std::int64_t hundredths = 0;
    std::int64_t playedMs = 0;
    QString reason; // why it cannot be read
};

RunFile readRunFile(const std::string& bytes);
// The largest best-run file there is.
std::size_t maxRunFileBytes();

struct RunVerdict {
    bool genuine = false;
    QString reason; // the verifier's Japanese reason
    QString code;   // its machine code
};

// Plays the run again over its course with the game's verifier: a built-in
// course as the game loads its own stage, with the stage's hazards; any other
// as the game reads a course file, its picture's bytes asked of loadPicture
// when they are not in a small cache of decoded pictures shared by all
// threads.
RunVerdict verifyRunFile(const RunFile& run, const std::function<std::optional<std::string>()>& loadPicture);

} // namespace board
