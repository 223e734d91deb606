// The game window as the game's front end for its prompts (message boxes, the
// clear, about and colour dialogs, the course chooser, the best-run file
// dialogs), each opened with QDialog::open() and answered when it finishes, and
// as its Host: window placement, help, statistics and quitting.
#include "window.h"

#include "about_dialog.h"
#include "board_settings_dialog.h"
#include "colour_check_dialog.h"
#include "course_file_chooser.h"
#include "helpviewer.h"
#include "stage_clear_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>

namespace {

// Builds the box without showing it, for the caller to open or exec. An empty title falls back to
// Game::AppTitle, and any buttons other than YesNo give a single OK.
QMessageBox* messageBox(const Prompt& p, QWidget* parent)
{
    QString shown = p.text;
    // Each "\r\n" becomes one "\n", so a text "a\r\nb" shows as two lines; plain text format keeps
    // any markup-like characters literal.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    auto* box = new QMessageBox(p.icon == MsgIcon::Information ? QMessageBox::Information : QMessageBox::NoIcon,
                                p.title.isEmpty() ? Game::AppTitle : p.title, shown, QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    if (p.buttons == MsgButtons::YesNo) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(p.defaultNo ? QMessageBox::No : QMessageBox::Yes);
        // Escape on a question counts as No, whichever button is the default.
        box->setEscapeButton(QMessageBox::No);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
    }
    return box;
}

// What a finished message box answered: OK for a message, Yes or No for a question.
MsgResult answerOf(const QMessageBox& box, MsgButtons buttons)
{
    // An OK message's answer does not depend on the button. For a question, anything but a click
    // on Yes counts as No, including no button clicked at all (standardButton of null is
    // NoButton).
    if (buttons == MsgButtons::Ok)
        return MsgResult::Ok;
    return box.standardButton(box.clickedButton()) == QMessageBox::Yes ? MsgResult::Yes : MsgResult::No;
}

// Starts in the home folder. Saving accepts a new file and suggests the given name; loading
// accepts only an existing file.
QFileDialog* bestRunFileDialog(bool save, const QString& suggestedName, QWidget* parent)
{
    const QString filter = QStringLiteral("Zorvak ベストラン (*.vxr);;すべてのファイル (*)");
    auto* dialog = new QFileDialog(parent, save ? QStringLiteral("ベストランを書き出す") : QStringLiteral("ベストランを読み込む"),
                                   QDir::homePath(), filter);
    if (save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->selectFile(suggestedName);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    return dialog;
}

} // namespace

// Opens the dialog for the game's prompt without blocking. The window is its parent and it deletes
// itself on close. When it finishes, its answer closure turns the result code into an Answer, and
// answerPrompt hands that to the game under the prompt's serial.
void GameWindow::showPrompt(const Prompt& p)
{
    QDialog* dialog = nullptr;
    // What the player answered, read when the dialog has finished.
    std::function<Answer(int result)> answer = [](int) { return Answer{}; };
    switch (p.kind) {
    case Prompt::Kind::Message: {
        QMessageBox* box = messageBox(p, this);
        answer = [box, buttons = p.buttons](int) { return Answer{answerOf(*box, buttons), std::nullopt, std::nullopt}; };
        dialog = box;
        break;
    }
    case Prompt::Kind::ClearDialog:
        dialog = new StageClearDialog(p.text, this);
        zoomDialog(*dialog);
        break;
    case Prompt::Kind::About:
        dialog = new AboutDialog(p.hiddenMode, this);
        zoomDialog(*dialog);
        break;
    case Prompt::Kind::ColourCheck:
        dialog = new ColourCheckDialog(p.colours[0], p.colours[1], p.colours[2], this);
        zoomDialog(*dialog);
        break;
    case Prompt::Kind::ChooseCourse: {
        auto* chooser = new CourseFileChooser(this);
        answer = [chooser](int) { return Answer{MsgResult::Ok, chooser->chosenPath(), std::nullopt}; };
        dialog = chooser;
        break;
    }
    case Prompt::Kind::ChooseBestRunFile: {
        QFileDialog* files = bestRunFileDialog(p.save, p.text, this);
        answer = [files](int result) {
            // A rejected dialog, or an accepted one with nothing selected (value(0) of an empty
            // list is empty), both give no path.
            const QString path = result == QDialog::Accepted ? files->selectedFiles().value(0) : QString();
            return Answer{MsgResult::Ok, path.isEmpty() ? std::nullopt : std::optional<QString>(path), std::nullopt};
        };
        dialog = files;
        break;
    }
    case Prompt::Kind::BoardSettings: {
        auto* settings = new BoardSettingsDialog(p.board, p.text, game_->parts().board.keyFile(), this);
        answer = [settings](int result) {
            Answer a;
            // A cancel leaves a.board unset, so the game keeps its board settings as they were.
            if (result == QDialog::Accepted)
                a.board = settings->choices();
            return a;
        };
        dialog = settings;
        break;
    }
    }
    // Set before opening, so a sync while this dialog is up sees prompt_ and opens no second
    // dialog for the same serial.
    prompt_ = dialog;
    promptSerial_ = p.serial;
    // Raised once per open prompt and lowered again in answerPrompt or finishPrompts; while above
    // zero, the countdown stands still and checkButtons waits.
    ++modalDepth_;
    // prompt_ is a QPointer, so it becomes null by itself once the closed dialog is deleted.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this,
            [this, serial = p.serial, answer](int result) { answerPrompt(serial, answer(result)); });
    // open() returns at once; the game goes on receiving events and waits for the answer matched
    // by serial.
    dialog->open();
}

void GameWindow::answerPrompt(int serial, const Answer& answer)
{
    // Cleared before forwarding, so the sync inside forward can open the game's next prompt
    // straight away.
    prompt_ = nullptr;
    --modalDepth_;
    forward([&] { game_->answer(serial, answer); });
    // A button let go while the dialog was open never reached the window: when
    // the last one has closed, the buttons are checked (which may end the run).
    checkButtons();
}

// The dialog is disconnected first, so deleting it sends no finished signal into answerPrompt.
void GameWindow::finishPrompts()
{
    if (prompt_) {
        // Its answer is given below, as closing it would.
        prompt_->disconnect(this);
        delete prompt_;
        prompt_ = nullptr;
        --modalDepth_;
    }
    // Loops until the game's view shows no prompt, since answering one may raise another. A
    // question is answered No and anything else OK, as closing would.
    while (const std::optional<Prompt>& p = game_->view().prompt) {
        const Answer closed{p->buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok, std::nullopt, std::nullopt};
        game_->answer(p->serial, closed);
    }
}

// Blocks with exec(), unlike the prompts, because a close event or the session's end needs the
// answer before returning. The sync first puts the game's current view on screen behind the box.
bool GameWindow::askToQuit()
{
    const Prompt p = quitQuestion();
    QMessageBox* box = messageBox(p, this);
    sync();
    // Raised around exec() so the countdown does not advance while the question is open.
    ++modalDepth_;
    box->exec();
    const bool yes = answerOf(*box, p.buttons) == MsgResult::Yes;
    delete box;
    --modalDepth_;
    // A button let go while the box was open never reached the window.
    checkButtons();
    return yes;
}

// Centres the frame on the whole screen, not its available area. For example, a 1920x1080 screen
// at (0,0) and a 640x520 frame give a move to (640, 280).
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
    // Set before close(), so closeEvent accepts without asking the quit question again.
    closingByProgram_ = true;
    close();
    QCoreApplication::quit();
}

void GameWindow::showHelp(const QString& helpFile)
{
    openHelp(this, findHelpFile(helpFile));
}

Colour GameWindow::buttonFace() const
{
    return fromQColor(palette().color(QPalette::Button));
}

void GameWindow::showBoardTable()
{
    // Made once and kept in a QPointer; later calls only refresh its table and bring it forward.
    if (!board_) {
        board_ = new BoardWindow(this);
        board_->resize(560, 620);
        board_->log = boardLog;
        // Beside the game (right, left, below, above) where the screen has room,
        // so it never hides the course; else where the window system puts it.
        if (const QScreen* s = screen()) {
            const QRect game = frameGeometry();
            const QSize size = board_->size();
            const QPoint places[] = {{game.right() + 12, game.top()},
                                     {game.left() - 12 - size.width(), game.top()},
                                     {game.left(), game.bottom() + 12},
                                     {game.left(), game.top() - 12 - size.height()}};
            // Takes the first place, 12 px from the game's frame, that lies wholly inside the
            // available area; if none fits, the window system's place stands.
            for (const QPoint& at : places)
                if (s->availableGeometry().contains(QRect(at, size))) {
                    board_->move(at);
                    break;
                }
        }
        // Its choices are the game's commands; its closing ends the table's following.
        connect(board_, &BoardWindow::rivalChosen, this,
                [this](const QString& run) { forward([&] { game_->takeBoardRival(run); }); });
        connect(board_, &BoardWindow::replayChosen, this,
                [this](const QString& run) { forward([&] { game_->replayBoardRun(run); }); });
        connect(board_, &BoardWindow::refreshChosen, this, [this] { forward([&] { game_->show(Dialog::BoardTable); }); });
        connect(board_, &BoardWindow::closed, this, [this] { forward([&] { game_->closeBoardTable(); }); });
    }
    board_->showTable(game_->view().boardTable, game_->view().boardStatusDetail);
    board_->show();
    board_->raise();
    board_->activateWindow();
}

void GameWindow::showStatistics()
{
    // Made once; each call points it at the logged runs, reloads it and brings it forward.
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
