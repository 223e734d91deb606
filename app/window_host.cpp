// The game window as the game's Host: message boxes, the dialogs, the chooser,
// help, window placement and quitting.
#include "window.h"

#include "about_dialog.h"
#include "colour_check_dialog.h"
#include "course_file_chooser.h"
#include "helpviewer.h"
#include "stage_clear_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>

// Counts a modal dialog or message box while it is open. The window is brought
// up to date first, so what the game drew before asking is on screen. A button
// let go while it was open never reached the window: when the last one closes,
// the buttons are checked (which may end the run: the game is called back).
struct ModalScope {
    GameWindow& window;
    explicit ModalScope(GameWindow& w) : window(w)
    {
        w.sync();
        ++w.modalDepth_;
    }
    ~ModalScope()
    {
        --window.modalDepth_;
        window.checkButtons();
    }
};

MsgResult GameWindow::messageBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
                                 bool defaultNo)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(icon == MsgIcon::Information ? QMessageBox::Information : QMessageBox::NoIcon,
                    title.isEmpty() ? Game::AppTitle : title, shown, QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    if (buttons == MsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(defaultNo ? QMessageBox::No : QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
    }
    ModalScope scope(*this);
    const int answer = box.exec();
    if (buttons == MsgButtons::Ok)
        return MsgResult::Ok;
    return answer == QMessageBox::Yes ? MsgResult::Yes : MsgResult::No;
}

void GameWindow::showClearDialog(const QString& line)
{
    ModalScope scope(*this);
    StageClearDialog dialog(line, this);
    zoomDialog(dialog);
    dialog.exec();
}

void GameWindow::showAbout(bool hiddenMode)
{
    ModalScope scope(*this);
    AboutDialog dialog(hiddenMode, this);
    zoomDialog(dialog);
    dialog.exec();
}

void GameWindow::showColourCheck(Colour start, Colour goal, Colour path)
{
    ModalScope scope(*this);
    ColourCheckDialog dialog(start, goal, path, this);
    zoomDialog(dialog);
    dialog.exec();
}

std::optional<QString> GameWindow::chooseCourseFile()
{
    ModalScope scope(*this);
    CourseFileChooser dialog(this);
    chooser_ = &dialog;
    dialog.exec();
    chooser_ = nullptr;
    return dialog.chosenPath();
}

void GameWindow::closeChooser()
{
    if (chooser_)
        chooser_->close();
}

void GameWindow::showHelp()
{
    ModalScope scope(*this);
    openHelp(this, findHelpFile(game_->helpFile()));
}

void GameWindow::centreWindow()
{
    const QScreen* s = screen();
    if (!s)
        return;
    const QRect area = s->geometry();
    const QRect frame = frameGeometry();
    move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
}

void GameWindow::quit()
{
    closingByProgram_ = true;
    close();
    QCoreApplication::quit();
}

QString GameWindow::chooseBestRunFile(bool save, const QString& suggestedName)
{
    ModalScope scope(*this);
    const QString filter = QStringLiteral("Zorvak ベストラン (*.vxr);;すべてのファイル (*)");
    if (save)
        return QFileDialog::getSaveFileName(this, QStringLiteral("ベストランを書き出す"),
                                            QDir::home().filePath(suggestedName), filter);
    return QFileDialog::getOpenFileName(this, QStringLiteral("ベストランを読み込む"), QDir::homePath(), filter);
}

Colour GameWindow::buttonFace() const
{
    return fromQColor(palette().color(QPalette::Button));
}

void GameWindow::showStatistics()
{
    if (!statistics_) {
        statistics_ = new StatisticsWindow(*game_, this);
        statistics_->resize(1040, 560);
    }
    statistics_->follow(game_->view().runsLogged);
    statistics_->show();
    statistics_->reload(true);
    statistics_->raise();
    statistics_->activateWindow();
}
