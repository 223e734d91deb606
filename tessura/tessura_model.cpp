#include "tessura_model.h"

#include "atomic_write.h"
#include "coursecheck.h"
#include "picture.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <utility>

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

TessuraModel::Result failed(const QString& text)
{
    return {TessuraModel::Result::Failed, text};
}

} // namespace

TessuraModel::TessuraModel() = default;

TessuraModel::Result TessuraModel::open(const QString& path)
{
    // Only BMP pictures, refused when damaged or too large to hold in memory.
    QString reason;
    const QImage picture = readCoursePicture(path, &reason);
    if (picture.isNull())
        return failed(QStringLiteral("「%1」を開けませんでした。\n%2").arg(shown(path), reason));

    // The picture, unscaled at the top left, cut at the area's edges, grey around.
    area_.setPicture(picture.copy(QRect(0, 0, CourseWidth, CourseHeight).intersected(picture.rect())));
    coursePath_ = path;
    pictureLegend_ = realLegendOf(area_.image());
    legendTaken_ = false;
    sweepStrayCopies();
    return {};
}

bool TessuraModel::takePictureLegend()
{
    if (!pictureLegend_)
        return false;
    legendTaken_ = true;
    legend_ = {pictureLegend_->startColor, pictureLegend_->goalColor, pictureLegend_->pathColor};
    assigned_ = {true, true, true};
    setLimitStep(pictureLegend_->timeLimit / 5);
    return true;
}

Colour TessuraModel::pick(int x, int y)
{
    const Colour c = colourAt(x, y);
    if (c != NoColour)
        picked_ = c;
    return picked_;
}

void TessuraModel::assign(int i)
{
    if (i >= 0 && i < int(legend_.size())) {
        legend_[size_t(i)] = picked_;
        assigned_[size_t(i)] = true;
    }
}

void TessuraModel::setLimitStep(int step)
{
    limitStep_ = std::clamp(step, MinLimitStep, MaxLimitStep);
}

QString TessuraModel::limitText(int step)
{
    return QString::number(step * 5) + QStringLiteral("秒");
}

QString TessuraModel::limitText() const
{
    return limitText(limitStep_);
}

TessuraModel::Result TessuraModel::save()
{
    if (coursePath_.isEmpty())
        return {Result::Nothing, {}};

    // Paint on a copy: the area changes only once the file is safely written.
    Surface area = area_;
    writeCourseHeader([&](int x, int y, Colour c) { area.pset(x, y, c); }, legend_[0], legend_[1], legend_[2],
                      limitStep_);

    const QString cannot = QStringLiteral("「%1」に保存できませんでした。\n").arg(shown(coursePath_));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !area.image().save(&buffer, "BMP"))
        return failed(cannot + QStringLiteral("画像を BMP 形式にできませんでした。"));
    // The picture goes to a new file beside the old one, which takes its place
    // only when complete: a failure never leaves a damaged file behind.
    QString why;
    if (!writeWhole(coursePath_, bytes, &why))
        return failed(cannot + why);

    area_ = area;
    pictureLegend_ = realLegendOf(area_.image());
    legendTaken_ = true;
    sweepStrayCopies();
    return {};
}

bool TessuraModel::saveReplacesForeignLegend() const
{
    return pictureLegend_ && !legendTaken_ && !sameLegend(*pictureLegend_, savedLegend());
}

CourseLegend TessuraModel::savedLegend() const
{
    std::map<std::pair<int, int>, Colour> header;
    writeCourseHeader([&](int x, int y, Colour c) { header[{x, y}] = c; }, legend_[0], legend_[1], legend_[2],
                      limitStep_);
    return readCourseHeader([&](int x, int y) { return header[{x, y}]; });
}

void TessuraModel::sweepStrayCopies() const
{
    // Temporary copies a save left behind when Tessura was killed during it, of
    // this picture and of the other pictures of its folder.
    removeStrayCopies(coursePath_);
    removeStrayCopiesIn(QFileInfo(coursePath_).absolutePath(), QStringLiteral("*.bmp"));
}
