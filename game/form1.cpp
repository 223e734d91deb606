/*
 * Builds Form1 around the ports it is given, fills every menu item with its caption, shortcut and
 * first state, and shows the title picture. readSetting and writeSetting go through Profile to
 * SettingsSection of iniPath.
 */
#include "form1.h"

#include <utility>

Form1::Form1(Host& host, Profile& profile, Clock& clock, Random& random, SoundPlayer& sound, QString settingsFolder)
    : host_(host), profile_(profile), clock_(clock), random_(random), sound_(sound),
      settingsFolder_(std::move(settingsFolder))
{
    // The menus are filled before anything else reads them, and their last step sets up the replay
    // menus.
    initMenus();
    // The window's picture at start is the title picture.
    surface.setPicture(QImage(QStringLiteral(":/pictures/title.bmp")));
}

void Form1::initMenus()
{
    // Items default to enabled, visible and unchecked, so each call passes only what differs.
    auto item = [](const char* caption, const char* shortcut = "", bool enabled = true, bool visible = true,
                   bool checked = false) {
        MenuItem m;
        m.caption = QString::fromUtf8(caption);
        m.shortcut = QString::fromUtf8(shortcut);
        m.enabled = enabled;
        m.visible = visible;
        m.checked = checked;
        return m;
    };
    mnuL1[0] = item("ファイル(&F)");
    mnuStage[0] = item("旧標準ステージ(&D)");
    mnuSStage[0] = item("ステージ１(&1)", "Ctrl+F1");
    // Stages after the first start disabled, and each series' final stage also starts hidden.
    mnuSStage[1] = item("ステージ２(&2)", "Ctrl+F2", false);
    mnuSStage[2] = item("ステージ３(&3)", "Ctrl+F3", false);
    mnuSStage[3] = item("ステージ４(&4)", "Ctrl+F4", false);
    mnuSStage[4] = item("ファイナルステージ(&5)", "Ctrl+F5", false, false);
    mnuStage[1] = item("新標準ステージ(&N)");
    mnuNStage[0] = item("ステージ１(&1)", "Shift+F1");
    mnuNStage[1] = item("ステージ２(&2)", "Shift+F2", false);
    mnuNStage[2] = item("ステージ３(&3)", "Shift+F3", false);
    mnuNStage[3] = item("ステージ４(&4)", "Shift+F4", false);
    mnuNStage[4] = item("ステージ５(&5)", "Shift+F5", false);
    mnuNStage[5] = item("ファイナルステージ(&6)", "Shift+F6", false, false);
    mnuFileOpen = item("ファイルを開く(&O)", "Ctrl+O");
    mnuQuit = item("終了(&Q)", "Ctrl+Q");

    mnuL1[1] = item("設定(&S)");
    mnuSnd = item("サウンド(&M)");
    mnuSound[0] = item("Beep音(&B)", "Ctrl+B");
    // The checked items mark each choice's first state: WAV sound, 500 circles (matching
    // failCircleCount), the Zorvak cursor and normal count speed.
    mnuSound[1] = item("Wav ファイル(&E)", "Ctrl+E", true, true, true);
    mnuCircle = item("失敗したとき円を描く回数(&C)");
    mnuCircleNum[0] = item("200回(&3)");
    mnuCircleNum[1] = item("350回(&5)");
    mnuCircleNum[2] = item("500回(&1)", "", true, true, true);
    mnuCircleNum[3] = item("1000回(&2)");
    mnuTec[0] = item("カーソル形状(&K)");
    mnuK[0] = item("Zorvak(&B)", "", true, true, true);
    mnuK[1] = item("普通の矢印(&Y)");
    mnuK[2] = item("十字(&J)");
    mnuTec[1] = item("カウントスピード(&C)");
    mnuCS[0] = item("速い(&H)");
    mnuCS[1] = item("少し速い(&S)");
    mnuCS[2] = item("普通(&N)", "", true, true, true);
    mnuCS[3] = item("遅い(&O)");

    // F2 is written into the caption text rather than given as a shortcut, and keyDown handles the
    // key itself.
    mnuColor = item("色を見る(&C) F2");
    mnuHelp = item("ヘルプ(&H)");
    mnuSHelp[0] = item("ヘルプ(&H)");
    mnuSHelp[1] = item("このソフトについて(&A)", "Ctrl+A");
    initReplayMenus();
}

QString Form1::readSetting(const QString& key, int bufferSize) const
{
    // The default is empty, and bufferSize (50 unless given) is passed straight to the profile.
    return profile_.readString(SettingsSection, key, QString(), bufferSize, iniPath);
}

void Form1::writeSetting(const QString& key, const QString& value)
{
    // Because the result of writeString is dropped, a failed write goes unnoticed through this
    // path.
    profile_.writeString(SettingsSection, key, value, iniPath); // result ignored
}
