// vexiledit: Tessura, the utility that turns a BMP picture into a Zorvak course.
#include "tessura_window.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("vexiledit"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/tessura.png")));

    // Qt's own buttons ("はい", "いいえ") in Japanese.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);

    TessuraWindow window;
    window.show();
    return app.exec();
}
