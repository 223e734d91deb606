// Fuzzes the best-run file reader. The input is a file as it may lie in
// Replays/ or come from a friend: reading it must return, a run it accepts must
// keep every promise a best run makes (a clear, a date a run can have, a track
// in time order inside the window, a time that matches it), write back byte for
// byte when it is a first-version file (a file with its world is written as
// version 4, or 3 when it kept seeds instead of the time of day at the press,
// and its numbers may be spelt more than one way), and
// read back the same, the file on disk must read as the bytes do, and
// any key, the run's own or one made of the input, must give a plain file name.
// Each input is read as it is and with its CRC-32 put right.
#include "bestrunfile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void failed(const char* what)
{
    std::fprintf(stderr, "fuzz_bestrun: %s\n", what);
    std::abort();
}

QString filePath()
{
    static QTemporaryDir dir;
    static const QString path = dir.path() + QStringLiteral("/run.vxr");
    return path;
}

void checkName(const QString& key)
{
    const QString name = bestRunFileName(key);
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || !name.endsWith(QStringLiteral(".vxr"))
        || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0))
        || name.contains(QLatin1Char('\n')) || name.toUtf8().size() > 200)
        failed("a key gave a name that is not a plain file name");
    if (bestRunFileName(key) != name)
        failed("a key gave two names");
}

void checkRun(const BestRun& run)
{
    using namespace bestrunfile;
    const Track& t = run.track;
    if (t.end != RunEnd::Clear)
        failed("a run that is no clear was accepted");
    if (run.dateMs < EarliestDateMs || run.dateMs >= LatestDateMs)
        failed("a date out of range was accepted");
    if (t.points.empty() || t.points.size() > MaxPoints || t.points.front().ms != 0 || t.endMs > MaxRunMs)
        failed("a track out of bounds was accepted");
    for (std::size_t i = 0; i < t.points.size(); ++i) {
        const TrackPoint& p = t.points[i];
        if (p.x < 0 || p.y < 0 || p.x >= AreaWidth || p.y >= AreaHeight || p.ms > t.endMs
            || (i > 0 && p.ms < t.points[i - 1].ms))
            failed("a point out of place was accepted");
    }
    if (run.key.isEmpty() || run.key.toUtf8().size() > MaxKeyBytes || run.courseSum.size() != 32)
        failed("a key or checksum out of bounds was accepted");
}

} // namespace

// One input read as it is and with its trailer put right (its last four bytes
// the CRC-32 of the rest), so that the checks past the CRC see changed runs.
void checkFile(const QByteArray& bytes);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    checkName(QString::fromUtf8(bytes.left(600)));
    checkFile(bytes);
    if (bytes.size() >= 4) {
        const std::uint32_t crc = crc32Of(bytes.constData(), std::size_t(bytes.size() - 4));
        for (int i = 0; i < 4; ++i)
            bytes[bytes.size() - 4 + i] = char(crc >> (8 * i));
        checkFile(bytes);
    }
    return 0;
}

void checkFile(const QByteArray& bytes)
{
    QString why;
    const std::optional<BestRun> run = decodeBestRun(bytes, &why);
    if (!run && why.isEmpty())
        failed("a refused file gave no reason");

    // From disk the same as from memory.
    {
        QFile file(filePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return;
    }
    QString whyFromDisk;
    const std::optional<BestRun> fromDisk = readBestRunFile(filePath(), &whyFromDisk);
    if (fromDisk != run || whyFromDisk != why)
        failed("the file on disk read otherwise than its bytes");

    if (!run)
        return;
    checkRun(*run);
    checkName(run->key);
    const QByteArray again = encodeBestRun(*run);
    if (!run->track.world && again != bytes)
        failed("an accepted run did not write back byte for byte");
    if (decodeBestRun(again, nullptr) != run)
        failed("a written run did not read back the same");
}
