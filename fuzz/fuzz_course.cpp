// Fuzzes course picture loading in both programs. The input is saved as a .bmp
// file and opened as the game opens a custom course (readCoursePicture, then the
// header read from the picture as the game window shows it) and as Tessura
// opens a picture. Neither may crash, hang or exhaust memory; a picture must
// read the same every time; a refused file must come with a reason and leave
// Tessura without a course path.
#include "course.h"
#include "picture.h"
#include "surface.h"
#include "tessura_model.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QString picturePath()
{
    static QTemporaryDir dir;
    static const QString path = dir.path() + QStringLiteral("/course.bmp");
    return path;
}

[[noreturn]] void failed(const char* what)
{
    std::fprintf(stderr, "fuzz_course: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = picturePath();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }

    // The game.
    QString why;
    const QImage picture = readCoursePicture(path, &why);
    if (picture.isNull()) {
        if (why.isEmpty())
            failed("a refused picture came without a reason");
    } else {
        // Every pixel comes from the file: a second read shows the same picture
        // (pixels made up from unset memory would differ). Compared as shown, in
        // 32 bits: QImage's own comparison of colour-indexed pictures reads past
        // a short colour table.
        const QImage shown = picture.convertToFormat(QImage::Format_RGB32);
        if (readCoursePicture(path, nullptr).convertToFormat(QImage::Format_RGB32) != shown)
            failed("two reads of one file gave different pictures");
        if (picture.width() > MaxShownWidth || picture.height() > MaxShownHeight)
            failed("more than the shown part of a picture was read");
        Surface surface(618, 360, Black);
        surface.setPicture(picture);
        const CourseLegend legend = readCourseHeader([&](int x, int y) { return surface.colourAt(x, y); });
        if (legend.timeLimit < 5 || legend.timeLimit > 135 || legend.timeLimit % 5 != 0)
            failed("the header gave a time limit out of range");
        if (legend.startColor != surface.colourAt(0, 359) || legend.goalColor != surface.colourAt(479, 359)
            || legend.pathColor != surface.colourAt(479, 0))
            failed("the legend colours are not those shown");
    }

    // Tessura.
    TessuraModel model;
    const TessuraModel::Result result = model.open(path);
    if (!result.ok()) {
        if (result.message.isEmpty() || !model.coursePath().isEmpty())
            failed("a refused picture left a course path or no message");
    } else if (model.coursePath() != path || model.image().size() != QSize(CourseWidth, CourseHeight)) {
        failed("an opened picture did not fill the course area");
    }
    return 0;
}
