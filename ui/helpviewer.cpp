/*
 * Keeps a single help window, made on the first call, and loads the given file into it on every
 * call to openHelp. The window is held by a static guarded pointer, which goes null once a closed
 * window is deleted, so the next call builds a new one. findHelpFile chooses which path is shown.
 */
#include "helpviewer.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

QPointer<QDialog>& viewer()
{
    static QPointer<QDialog> window;
    return window;
}

QString failureText(const QString& helpFile, bool exists)
{
    const QString text = exists ? QStringLiteral("ヘルプファイル「%1」を読み込めません。")
                                : QStringLiteral("ヘルプファイル「%1」が見つかりません。");
    // The path is put into the sentence first and the whole sentence is HTML-escaped, so
    // characters in a file name cannot be read as markup.
    return QStringLiteral("<p>%1</p>").arg(text.arg(QDir::toNativeSeparators(helpFile)).toHtmlEscaped());
}

} // namespace

void openHelp(QWidget* parent, const QString& helpFile)
{
    QPointer<QDialog>& window = viewer();
    if (!window) {
        window = new QDialog(parent, Qt::Window);
        window->setObjectName(QStringLiteral("helpViewer"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setAttribute(Qt::WA_QuitOnClose, false); // the program ends with its main window
        window->setWindowTitle(QStringLiteral("Zorvak ヘルプ"));
        window->resize(640, 480);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* browser = new QTextBrowser(window);
        browser->setObjectName(QStringLiteral("helpBrowser"));
        browser->setOpenExternalLinks(false);
        layout->addWidget(browser);
    }
    // Looked up by object name, which finds the browser whether the window was made in this call
    // or in an earlier one.
    auto* browser = window->findChild<QTextBrowser*>(QStringLiteral("helpBrowser"));

    QFile file(helpFile);
    const QFileInfo info(helpFile);
    // isFile rules out folders; the failure text then tells a path that does not exist from one
    // that exists but cannot be opened.
    if (info.isFile() && file.open(QIODevice::ReadOnly)) {
        // Pictures and pages the help links to are found beside the file.
        browser->setSearchPaths({info.absolutePath()});
        browser->setHtml(QString::fromUtf8(file.readAll()));
    } else {
        browser->setSearchPaths({});
        browser->setHtml(failureText(helpFile, info.exists()));
    }
    // Every load starts at the top, even when the window was already open and scrolled elsewhere.
    browser->moveCursor(QTextCursor::Start);
    browser->ensureCursorVisible();

    window->show();
    window->raise();
    window->activateWindow();
}

QString findHelpFile(const QString& preferred)
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Vexil.hlp"));
    const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath()
                                              + QStringLiteral("/../share/zorvak/Vexil.hlp"));
    // Candidates are tried in order and an empty preferred path is skipped: with no preferred path
    // and no file beside the program but an installed copy, the installed path is returned.
    for (const QString& candidate : {preferred, beside, installed})
        if (!candidate.isEmpty() && QFileInfo(candidate).isFile())
            return candidate;
    // When none exists, this returns the path the viewer should name as missing.
    return preferred.isEmpty() ? beside : preferred;
}
