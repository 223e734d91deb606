// make_pictures [folder [icon folder]]: draws every picture of the game into
// the folder (default: the current folder), and the two programs' desktop icons
// (every size the desktop asks for, and a scalable SVG) into the icon folder
// (default: "icons" beside the folder). Needs a Qt platform;
// QT_QPA_PLATFORM=offscreen will do.
#include "pictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

namespace {
bool save(const QImage& image, const QDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    const bool ok = image.save(path, "PNG");
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), image.width(), image.height());
    return ok;
}

// A picture of transparent, black and white pixels as XPM source, which the
// game includes: a picture built from it reads no file and asks no image
// plug-in. name: the array's name.
bool saveXpm(const QImage& image, const QDir& dir, const QString& fileName, const char* name)
{
    QByteArray text = "/* XPM */\n"
                      "/* Made by tools/pictures (make_pictures); transparent, black and white. */\n";
    text += "static const char* const " + QByteArray(name) + "[] = {\n";
    text += '"' + QByteArray::number(image.width()) + ' ' + QByteArray::number(image.height()) + " 3 1\",\n";
    text += "\"  c None\",\n\". c #000000\",\n\"# c #FFFFFF\",\n";
    bool ok = true;
    for (int y = 0; y < image.height(); ++y) {
        text += '"';
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qAlpha(c) == 0)
                text += ' ';
            else if (c == qRgb(0, 0, 0))
                text += '.';
            else if (c == qRgb(255, 255, 255))
                text += '#';
            else
                ok = false; // (not a monochrome picture)
        }
        text += y + 1 < image.height() ? "\",\n" : "\"};\n";
    }
    const QString path = dir.filePath(fileName);
    QFile file(path);
    ok = ok && file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), image.width(), image.height());
    return ok;
}

// The icon as an SVG drawing on a 32 x 32 canvas, from the same strokes the
// pictures are drawn with.
bool saveSvg(const std::function<void(QPainter&)>& draw, const QString& title, const QDir& dir, const QString& name)
{
    QBuffer svg;
    QSvgGenerator generator;
    generator.setOutputDevice(&svg);
    generator.setSize(QSize(32, 32));
    generator.setViewBox(QRectF(0, 0, 32, 32));
    generator.setTitle(title);
    generator.setDescription(QStringLiteral("Made by tools/pictures (make_pictures)."));
    QPainter p(&generator);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    const QString path = dir.filePath(name);
    QFile file(path);
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(svg.data()) == svg.data().size() && file.flush();
    std::printf("%s %s (scalable)\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// Every size of a program's desktop icon.
bool saveIcons(const char* program, const std::function<QImage(int)>& make,
               const std::function<void(QPainter&)>& draw, const QString& title, const QDir& dir)
{
    bool ok = true;
    for (int size : {16, 32, 48, 64, 128, 256})
        ok = save(make(size), dir, QStringLiteral("%1-%2.png").arg(QLatin1String(program)).arg(size)) && ok;
    return saveSvg(draw, title, dir, QStringLiteral("%1.svg").arg(QLatin1String(program))) && ok;
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    const QDir iconDir(argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("../icons")));
    for (const QDir& folder : {dir, iconDir})
        if (!folder.exists()) {
            std::fprintf(stderr, "no such folder: %s\n", qPrintable(folder.path()));
            return 2;
        }

    bool ok = true;
    const QString title = dir.filePath(QStringLiteral("title.bmp"));
    const bool titleOk = writeIndexedBmp4(makeTitle(), titlePalette(), title);
    std::printf("%s %s\n", titleOk ? "wrote" : "FAILED", qPrintable(title));
    ok = ok && titleOk;

    ok = save(makeLamp(Lamp::Red), dir, QStringLiteral("lamp_red.png")) && ok;
    ok = save(makeLamp(Lamp::Yellow), dir, QStringLiteral("lamp_yellow.png")) && ok;
    ok = save(makeLamp(Lamp::Green), dir, QStringLiteral("lamp_green.png")) && ok;
    ok = save(makeGameIcon(32), dir, QStringLiteral("icon.png")) && ok;
    ok = save(makeGameIcon(256), dir, QStringLiteral("icon256.png")) && ok;
    ok = saveXpm(makeCursor(), dir, QStringLiteral("stick_cursor.xpm"), "stick_cursor") && ok;
    ok = save(makeBanknotes(), dir, QStringLiteral("banknotes.png")) && ok;
    ok = save(makeAboutIcon(), dir, QStringLiteral("about.png")) && ok;
    ok = save(makeTessuraIcon(32), dir, QStringLiteral("tessura.png")) && ok;
    ok = saveIcons("zorvak", makeGameIcon, drawGameIcon, QStringLiteral("Zorvak"), iconDir) && ok;
    ok = saveIcons("tessura", makeTessuraIcon, drawTessuraIcon, QStringLiteral("Tessura for Zorvak"), iconDir) && ok;
    return ok ? 0 : 1;
}
