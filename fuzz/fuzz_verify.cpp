// Fuzzes the verifier itself, not only the reader: every file the reader
// accepts is verified against its course (the test course with a corridor
// when the file was played on it, else a built-in stage's own picture, or the
// test course for any other key) and its stage's hazards (those the file names
// for a key that is no built-in stage), and must come back, without a crash,
// undefined behaviour or an allocation past the fuzzer's limit, with one of
// the three outcomes, a code of its own (genuine exactly for a genuine run),
// and the same verdict a second time. The input's last four bytes are taken
// for its CRC-32 and put right, so that changes to the run reach the verifier.
#include "bestrunfile.h"
#include "course.h"
#include "stage_table.h"
#include "verifier.h"

#include <QGuiApplication>
#include <QImage>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

[[noreturn]] void failed(const char* what)
{
    std::fprintf(stderr, "fuzz_verify: %s\n", what);
    std::abort();
}

// The tests' course with a black path (tests/fakes.h, TestCourse): a start,
// a path corridor and a goal across the middle, the rest wall; the random seeds of
// the hazard stages were played on it.
QImage testCourse()
{
    QImage image(CourseWidth, CourseHeight, QImage::Format_RGB32);
    image.fill(qRgb(90, 60, 30));
    const auto box = [&](int x1, int x2, QRgb c) {
        for (int y = 160; y <= 200; ++y)
            for (int x = x1; x <= x2; ++x)
                image.setPixel(x, y, c);
    };
    box(10, 59, qRgb(0, 0, 255));
    box(60, 399, qRgb(0, 0, 0));
    box(400, 469, qRgb(255, 255, 0));
    writeCourseHeader([&](int x, int y, Colour c) { image.setPixel(x, y, toQRgb(c)); }, rgb(0, 0, 255),
                      rgb(255, 255, 0), rgb(0, 0, 0), 6);
    return image;
}

const QImage& pictureFor(const BestRun& run)
{
    static std::map<int, QImage> builtin;
    static const QImage test = testCourse();
    static const QByteArray testSum = courseChecksum(test);
    const BuiltinCourse* course = builtinCourseNamed(run.key);
    if (!course || run.courseSum == testSum)
        return test;
    QImage& picture = builtin[course->number];
    if (picture.isNull())
        picture = QImage(builtinCoursePath(*course));
    return picture;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (bytes.size() < 4)
        return 0;
    const std::uint32_t crc = crc32Of(bytes.constData(), std::size_t(bytes.size() - 4));
    for (int i = 0; i < 4; ++i)
        bytes[bytes.size() - 4 + i] = char(crc >> (8 * i));
    const std::optional<BestRun> run = decodeBestRun(bytes, nullptr);
    if (!run)
        return 0;
    const GameStage* stage = gameStage(run->key);
    const HazardRoutine routine = stage ? stage->hazard : run->hazards.routine;
    const QImage& picture = pictureFor(*run);
    const Verification v = verifyBestRun(*run, picture, routine);
    if (v.code.isEmpty() || v.reason.isEmpty())
        failed("a verdict without its code or reason");
    for (const QChar c : v.code)
        if (!(c.isLower() || c == QLatin1Char('-')) || c.unicode() > 127)
            failed("a code that is not a short ASCII word");
    if (v.genuine() != (v.code == QLatin1String("genuine")))
        failed("a genuine verdict without its code, or the code without the verdict");
    if (v.outcome == Verification::Outcome::NotVerifiable && (run->track.world || routine == HazardRoutine::None))
        failed("a run that can be verified was not");
    // The same verdict again (one input in sixteen, to keep the pace).
    if (qHash(bytes) % 16 == 0) {
        const Verification again = verifyBestRun(*run, picture, routine);
        if (again.outcome != v.outcome || again.code != v.code || again.reason != v.reason)
            failed("the same run verified two ways");
    }
    return 0;
}
