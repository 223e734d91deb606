#include "picture.h"

#include <QFileInfo>
#include <QImageReader>

QImage readCoursePicture(const QString& path, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QImage();
    };
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("ファイルが見つかりません。"));
    if (!info.isFile())
        return fail(QStringLiteral("ファイルではありません。"));
    if (!info.isReadable())
        return fail(QStringLiteral("ファイルを読むことができません。"));

    QImageReader reader(path, "bmp");
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead())
        return fail(QStringLiteral("BMP 形式の画像ではありません。"));
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return fail(QStringLiteral("画像の大きさが正しくありません。"));
    if (size.width() > MaxPictureSide || size.height() > MaxPictureSide
        || qint64(size.width()) * size.height() > MaxPicturePixels)
        return fail(QStringLiteral("画像が大きすぎます。"));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return fail(QStringLiteral("画像が壊れているか、読み込めない形式です。"));
    if (error)
        error->clear();
    return image;
}
