#include "game_rules.h"

#include "tokens.h"

// The game's headers: the course table and check, the picture reader, the
// best-run file and its verifier.
#include "course.h"
#include "coursecheck.h"
#include "picture.h"
#include "recording/bestrunfile.h"
#include "replays/verifier.h"
#include "stage_table.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>

namespace board {

namespace {

std::string bytesOf(const QByteArray& b)
{
    return std::string(b.constData(), std::size_t(b.size()));
}

QByteArray qbytes(const std::string& s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

std::string pngOf(const QImage& picture)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "PNG");
    return bytesOf(png);
}

struct Builtin {
    BuiltinCourseData data;
    QImage picture;
    HazardRoutine hazard = HazardRoutine::None;
};

const std::vector<Builtin>& builtins()
{
    static const std::vector<Builtin> all = [] {
        std::vector<Builtin> list;
        int order = 0;
        for (const BuiltinCourse& c : builtinCourses()) {
            Builtin b;
            QFile file(builtinCoursePath(c));
            file.open(QIODevice::ReadOnly);
            const QByteArray bmp = file.readAll();
            // As the game loads its own stage.
            b.picture = QImage::fromData(bmp, "BMP");
            b.data.sha256 = hexOf(bytesOf(courseChecksum(b.picture)));
            b.data.name = builtinStageName(c.series, c.menuIndex).toStdString();
            b.data.order = order++;
            b.data.picture = bytesOf(bmp);
            b.data.png = pngOf(b.picture);
            const GameStage* stage = gameStageOf(c);
            b.hazard = stage ? stage->hazard : HazardRoutine::None;
            list.push_back(std::move(b));
        }
        return list;
    }();
    return all;
}

const Builtin* builtinOf(const std::string& sha256)
{
    for (const Builtin& b : builtins())
        if (b.data.sha256 == sha256)
            return &b;
    return nullptr;
}

// Decoded pictures of shared courses by their checksum, the most recently
// used kept; a picture enters only once its checksum is found to be its key.
class PictureCache {
public:
    QImage get(const std::string& sha256, const std::function<std::optional<std::string>()>& load)
    {
        {
            std::lock_guard lock(mutex_);
            if (auto it = index_.find(sha256); it != index_.end()) {
                order_.splice(order_.begin(), order_, it->second);
                return it->second->second;
            }
        }
        const std::optional<std::string> bmp = load();
        if (!bmp)
            return {};
        QString why;
        const QImage picture = readCoursePictureData(qbytes(*bmp), &why);
        if (picture.isNull() || hexOf(bytesOf(courseChecksum(picture))) != sha256)
            return {};
        std::lock_guard lock(mutex_);
        if (!index_.count(sha256)) {
            order_.emplace_front(sha256, picture);
            index_[sha256] = order_.begin();
            if (order_.size() > Capacity) {
                index_.erase(order_.back().first);
                order_.pop_back();
            }
        }
        return picture;
    }

private:
    static constexpr std::size_t Capacity = 32;
    std::mutex mutex_;
    std::list<std::pair<std::string, QImage>> order_;
    std::unordered_map<std::string, std::list<std::pair<std::string, QImage>>::iterator> index_;
};

PictureCache& pictureCache()
{
    static PictureCache cache;
    return cache;
}

} // namespace

const std::vector<BuiltinCourseData>& builtinCourseData()
{
    static const std::vector<BuiltinCourseData> data = [] {
        std::vector<BuiltinCourseData> list;
        for (const Builtin& b : builtins())
            list.push_back(b.data);
        return list;
    }();
    return data;
}

CourseUpload checkCourseUpload(const std::string& bmp)
{
    CourseUpload u;
    QString why;
    const QImage picture = readCoursePictureData(qbytes(bmp), &why);
    if (picture.isNull()) {
        u.code = QStringLiteral("unreadable-picture");
        u.reason = QStringLiteral("コースの画像を読めません: %1").arg(why);
        return u;
    }
    u.sha256 = hexOf(bytesOf(courseChecksum(picture)));
    // The course area as the game judges it: the picture at the top left of
    // 480 x 360, anything it does not cover is wall.
    const QImage area = picture.copy(0, 0, std::min(picture.width(), CourseWidth),
                                     std::min(picture.height(), CourseHeight));
    const std::optional<CourseLegend> legend = realLegendOf(area);
    if (!legend) {
        u.code = QStringLiteral("not-a-course");
        u.reason = QStringLiteral("コースになっていません: 画像の隅に開始色・ゴール色・通路の色と制限時間の設定がありません。");
        return u;
    }
    const CourseCheck check = checkCourseArea(area, *legend);
    u.report = courseCheckReport(check).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!check.isCourse()) {
        u.code = QStringLiteral("not-a-course");
        u.reason = QStringLiteral("コースになっていません: %1").arg(u.report.join(QLatin1Char(' ')));
        return u;
    }
    if (!check.reachable) {
        u.code = QStringLiteral("unreachable");
        u.reason = QStringLiteral("スタートからゴールまで行けません: %1").arg(u.report.join(QLatin1Char(' ')));
        return u;
    }
    u.png = pngOf(picture);
    return u;
}

RunFile readRunFile(const std::string& bytes)
{
    RunFile f;
    QString why;
    std::optional<BestRun> run = decodeBestRun(qbytes(bytes), &why);
    if (!run) {
        f.reason = why;
        return f;
    }
    f.courseSha256 = hexOf(bytesOf(run->courseSum));
    f.hundredths = run->hundredths;
    f.playedMs = run->dateMs;
    f.run = std::make_shared<const BestRun>(std::move(*run));
    return f;
}

std::size_t maxRunFileBytes()
{
    return std::size_t(bestrunfile::MaxFileBytes);
}

RunVerdict verifyRunFile(const RunFile& run, const std::function<std::optional<std::string>()>& loadPicture)
{
    RunVerdict v;
    if (!run.run) {
        v.reason = run.reason;
        v.code = QStringLiteral("unreadable-run");
        return v;
    }
    QImage picture;
    HazardRoutine hazard = HazardRoutine::None;
    if (const Builtin* b = builtinOf(run.courseSha256)) {
        picture = b->picture;
        hazard = b->hazard;
    } else {
        picture = pictureCache().get(run.courseSha256, loadPicture);
    }
    if (picture.isNull()) {
        v.reason = QStringLiteral("この記録のコースの画像を読めません。");
        v.code = QStringLiteral("unknown-course");
        return v;
    }
    const Verification verdict = verifyBestRun(*run.run, picture, hazard);
    v.genuine = verdict.genuine();
    v.reason = verdict.reason;
    v.code = verdict.code;
    return v;
}

} // namespace board
