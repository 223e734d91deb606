// vexiledit: Tessura, the utility that turns a BMP picture into a Zorvak course.
#include "atomic_write.h"
#include "tessura_window.h"
#include "translation.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    // A save over a file size limit fails and is reported; the edits stay.
    ignoreFileSizeSignal();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("vexiledit"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/tessura.png")));

    installJapaneseQtTexts();

    TessuraWindow window;
    window.show();
    return app.exec();
}
