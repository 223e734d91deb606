#include "tessura_model.h"

#include "picture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

quint32 le32(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

quint16 le16(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

// An uncompressed BMP whose pixel rows end before the file does would be read
// with the missing rows made up; such a file is refused as damaged. Compressed
// pictures are left to the reader.
bool pixelDataComplete(QFile& file)
{
    const QByteArray head = file.peek(54);
    if (head.size() < 26 || head[0] != 'B' || head[1] != 'M')
        return false;
    const qint64 offset = le32(head, 10);
    const quint32 infoSize = le32(head, 14);
    qint64 width = 0, height = 0;
    int bits = 0;
    quint32 compression = 0;
    if (infoSize == 12) {
        width = le16(head, 18);
        height = le16(head, 20);
        bits = le16(head, 24);
    } else {
        if (head.size() < 34)
            return false;
        width = qint32(le32(head, 18));
        height = qint32(le32(head, 22));
        bits = le16(head, 28);
        compression = le32(head, 30);
    }
    constexpr quint32 Rgb = 0, BitFields = 3, AlphaBitFields = 6;
    if (compression != Rgb && compression != BitFields && compression != AlphaBitFields)
        return true;
    width = std::abs(width);
    height = std::abs(height);
    if (width > TessuraModel::MaxPictureSide || height > TessuraModel::MaxPictureSide)
        return true; // refused by the size check, without reading further
    const qint64 rowBytes = ((width * bits + 31) / 32) * 4;
    return file.size() >= offset + rowBytes * height;
}

TessuraModel::Result failed(const QString& text)
{
    return {TessuraModel::Result::Failed, text};
}

} // namespace

TessuraModel::TessuraModel()
    : image_(CourseWidth, CourseHeight, QImage::Format_RGB32)
{
    image_.fill(toQRgb(AreaBackground));
}

Colour TessuraModel::colourAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height())
        return NoColour;
    return fromQRgb(image_.pixel(x, y));
}

TessuraModel::Result TessuraModel::open(const QString& path)
{
    const QString cannot = QStringLiteral("「%1」を開けませんでした。\n").arg(shown(path));
    const QFileInfo info(path);
    if (!info.exists())
        return failed(cannot + QStringLiteral("ファイルが見つかりません。"));
    if (!info.isFile())
        return failed(cannot + QStringLiteral("ファイルではありません。"));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(cannot + QStringLiteral("ファイルを読み込めません。"));
    const QString damaged = cannot + QStringLiteral("BMP 形式の画像ではないか、壊れています。");
    if (!pixelDataComplete(file))
        return failed(damaged);

    QImageReader reader(&file, "bmp");
    reader.setAutoDetectImageFormat(false);
    QSize size = reader.size();
    size.setHeight(std::abs(size.height())); // a top-down picture reports a negative height
    if (!size.isValid())
        return failed(damaged);
    if (size.width() > MaxPictureSide || size.height() > MaxPictureSide
        || qint64(size.width()) * size.height() * 4 > MaxPictureBytes)
        return failed(cannot + QStringLiteral("画像が大きすぎます（%1 × %2 ピクセル）。")
                                   .arg(size.width())
                                   .arg(size.height()));
    // The shared reader refuses damaged data Qt would fill in from unset memory.
    const QImage picture = readCoursePicture(path, nullptr);
    if (picture.isNull())
        return failed(damaged);

    // The picture, unscaled at the top left, cut at the area's edges, grey around.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QImage area(CourseWidth, CourseHeight, QImage::Format_RGB32);
    area.fill(toQRgb(AreaBackground));
    const int w = std::min(rgb.width(), CourseWidth);
    const int h = std::min(rgb.height(), CourseHeight);
    for (int y = 0; y < h; ++y)
        std::memcpy(area.scanLine(y), rgb.constScanLine(y), size_t(w) * 4);

    image_ = area;
    coursePath_ = path;
    return {};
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
    if (i >= 0 && i < int(legend_.size()))
        legend_[size_t(i)] = picked_;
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
    QImage area = image_.copy();
    writeCourseHeader([&](int x, int y, Colour c) { area.setPixel(x, y, toQRgb(c)); }, legend_[0], legend_[1],
                      legend_[2], limitStep_);

    const QString cannot = QStringLiteral("「%1」に保存できませんでした。\n").arg(shown(coursePath_));
    // The picture goes to a new file beside the old one, which takes its place
    // only when complete: a failure never leaves a damaged file behind.
    QSaveFile file(coursePath_);
    if (!file.open(QIODevice::WriteOnly))
        return failed(cannot + file.errorString());
    if (!area.save(&file, "BMP")) {
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString()
                                                                     : QStringLiteral("書き込みに失敗しました。");
        file.cancelWriting();
        return failed(cannot + reason);
    }
    if (!file.commit())
        return failed(cannot + file.errorString());

    image_ = area;
    return {};
}
