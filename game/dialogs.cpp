/*
 * Turns Form1's key presses, help, hidden mode and quit requests into calls on host_. Hidden mode
 * is rightButtonEnabled, kept as TRUE or FALSE under CanUseRightButton. toggleHiddenMode writes
 * it, and restoreHiddenMode reads it back.
 */
#include "form1.h"

namespace {
const QString QuitQuestion = QStringLiteral("Zorvak を終了しますか?");
// The hidden chord: this letter with exactly Shift, Ctrl and Alt held.
constexpr int HiddenChordKey = Qt::Key_Z;
}

void Form1::keyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // When a replay takes the key as its stop signal, the key does nothing more.
    if (stopReplayOnInput())
        return;
    // Other modifiers, such as the keypad flag, are masked off so that the exact comparisons below
    // see only these four.
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // F2 opens the colour check whatever modifiers are held. F1 needs none, and the chord rejects
    // Meta or any missing modifier.
    if (key == Qt::Key_F2) {
        showColorCheck();
    } else if (key == Qt::Key_F1 && held == Qt::NoModifier) {
        host_.showHelp();
    } else if (key == HiddenChordKey && held == (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) {
        toggleHiddenMode();
    }
}

void Form1::showColorCheck()
{
    host_.showColourCheck(startColor, goalColor, pathColor);
}

void Form1::mnuSHelp_Click(int index)
{
    if (index == 0)
        host_.showHelp();
    else if (index == 1)
        host_.showAbout(rightButtonEnabled != 0);
}

void Form1::toggleHiddenMode()
{
    if (rightButtonEnabled) {
        host_.messageBox(QStringLiteral("裏技は再び封印された。\r\n必要があったらまた開放してほしい。"),
                         MsgButtons::Ok, MsgIcon::Information, QStringLiteral("裏技の封印"));
        rightButtonEnabled = False16;
        writeSetting(QStringLiteral("CanUseRightButton"), QStringLiteral("FALSE"));
    } else {
        host_.messageBox(QStringLiteral("裏技は開放されたようだ。\r\n内容が分からなければＱＵＭＯに聞いてみよう。"),
                         MsgButtons::Ok, MsgIcon::Information, QStringLiteral("裏技の開放"));
        rightButtonEnabled = True16;
        writeSetting(QStringLiteral("CanUseRightButton"), QStringLiteral("TRUE"));
    }
}

void Form1::restoreHiddenMode()
{
    // Only the first four characters count, so any value starting with TRUE turns the mode on.
    // Anything else, empty included, leaves the flag as it is.
    if (readSetting(QStringLiteral("CanUseRightButton")).left(4) == QLatin1String("TRUE"))
        rightButtonEnabled = True16;
}

void Form1::confirmQuit()
{
    // Any answer but Yes, a closed box included, keeps the game running.
    if (host_.messageBox(QuitQuestion, MsgButtons::YesNo, MsgIcon::None, QString(), true) != MsgResult::Yes)
        return;
    host_.closeChooser();
    host_.quit();
}

bool Form1::queryClose(bool askedByProgram)
{
    // A close the program itself asked for is not questioned a second time.
    if (askedByProgram)
        return true;
    if (host_.messageBox(QuitQuestion, MsgButtons::YesNo, MsgIcon::None, QString(), true) != MsgResult::Yes)
        return false;
    host_.closeChooser();
    return true;
}
