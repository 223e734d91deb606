// make_pictures [folder]: draws every picture of the game into the folder
// (default: the current folder). Needs a Qt platform; QT_QPA_PLATFORM=offscreen will do.
#include "pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

namespace {
bool save(const QImage& image, const QDir& dir, const char* name)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    const bool ok = image.save(path, "PNG");
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), image.width(), image.height());
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    if (!dir.exists()) {
        std::fprintf(stderr, "no such folder: %s\n", qPrintable(dir.path()));
        return 2;
    }

    bool ok = true;
    const QString title = dir.filePath(QStringLiteral("title.bmp"));
    const bool titleOk = writeIndexedBmp4(makeTitle(), titlePalette(), title);
    std::printf("%s %s\n", titleOk ? "wrote" : "FAILED", qPrintable(title));
    ok = ok && titleOk;

    ok = save(makeLamp(Lamp::Red), dir, "lamp_red.png") && ok;
    ok = save(makeLamp(Lamp::Yellow), dir, "lamp_yellow.png") && ok;
    ok = save(makeLamp(Lamp::Green), dir, "lamp_green.png") && ok;
    ok = save(makeGameIcon(32), dir, "icon.png") && ok;
    ok = save(makeGameIcon(256), dir, "icon256.png") && ok;
    ok = save(makeCursor(), dir, "cursor.png") && ok;
    ok = save(makeBanknotes(), dir, "banknotes.png") && ok;
    ok = save(makeAboutIcon(), dir, "about.png") && ok;
    ok = save(makeTessuraIcon(), dir, "tessura.png") && ok;
    return ok ? 0 : 1;
}
