// The settings menus and their persistence, the colour check, help, about,
// the hidden mode and quitting.
#include "fakes.h"

#include <gtest/gtest.h>

#include <set>

namespace {
QString settei(GameFixture& f, const char* key)
{
    return f.profile.readString("Settei", key, "<none>", 50, f.ini());
}
} // namespace

// The table: each value one row, no key stored twice, and what a file with
// nothing usable reads as (the defaults the game has always had).
TEST(SettingsTable, EachValueHasOneRowAndAnEmptyFileReadsAsTheDefaults)
{
    // Section and key are stored lower-cased, so two rows that differ only in letter case count as
    // the same key and fail the check below.
    std::set<std::pair<QString, QString>> keys;
    std::set<Setting> settings;
    for (const SettingRow& r : Settings::rows()) {
        SCOPED_TRACE(r.key);
        // insert(...).second is false when the element was already in the set, so a setting listed
        // twice fails here.
        EXPECT_TRUE(settings.insert(r.setting).second);
        EXPECT_TRUE(keys.insert({QString::fromLatin1(r.section).toLower(), QString::fromLatin1(r.key).toLower()}).second);
        // row(setting) must hand back the very entry of the table, checked by address, not an
        // equal copy.
        EXPECT_EQ(&Settings::row(r.setting), &r);
    }
    // Together with the uniqueness check this needs every enumerator from the first up to BestTime
    // to have exactly one row.
    EXPECT_EQ(settings.size(), std::size_t(Setting::BestTime) + 1);

    GameFixture f;
    Settings table(f.profile, [](const QString&) {});
    table.setFile(f.ini());
    // Each value written here is unusable, and the expectations below require it to read as if the
    // key were absent.
    f.profile.writeString("Settei", "Cursor", "7", f.ini()); // no such pointer
    f.profile.writeString("Replay", "ShowFailure", "x", f.ini());
    f.profile.writeString("View", "Zoom", "3 times", f.ini());
    const struct { Setting setting; int value; } choices[] = {
        {Setting::Pointer, 0}, {Setting::Sound, 1}, {Setting::CircleCount, 2}, {Setting::CountSpeed, 2}};
    for (const auto& c : choices)
        EXPECT_EQ(table.choice(c.setting), c.value) << Settings::row(c.setting).key;
    EXPECT_FALSE(table.flag(Setting::HiddenMode));
    EXPECT_FALSE(table.flag(Setting::Ghost));
    EXPECT_FALSE(table.flag(Setting::RaceRival));
    EXPECT_TRUE(table.flag(Setting::ShowFailure));
    // "3 times" is not taken as 3; the zoom stays at its default of 1.
    EXPECT_EQ(table.number(Setting::Zoom), 1);
    EXPECT_TRUE(table.text(Setting::NewSeriesProgress).isEmpty());
    // A stage with no stored best time reads as empty text.
    EXPECT_TRUE(table.text(Setting::BestTime, QStringLiteral("ステージ1")).isEmpty());
    // A value longer than the game reads is read as its first characters.
    f.profile.writeString("HighScore", "ステージ1", QString(60, QLatin1Char('1')), f.ini());
    // Sixty characters are stored, but only Settings::LongestValue of them come back.
    EXPECT_EQ(table.text(Setting::BestTime, QStringLiteral("ステージ1")).size(), Settings::LongestValue);
}

TEST(Settings, AFirstStartAppliesAndWritesTheDefaults)
{
    // The profile file starts empty, so start-up applies the defaults and writes them back as
    // text: pointer 0, sound 1, circle 2, count speed 2.
    GameFixture f(Start::Yes);
    EXPECT_EQ(f.game->view().pointer, PointerShape::Stick);
    EXPECT_TRUE(f.game->parts().records.settings().waveSounds);
    EXPECT_EQ(f.game->parts().records.settings().failureCircles(), 500);
    EXPECT_EQ(f.game->parts().records.settings().countdownStep(), 30);
    EXPECT_EQ(settei(f, "Cursor"), "0");
    EXPECT_EQ(settei(f, "Sound"), "1");
    EXPECT_EQ(settei(f, "Circle"), "2");
    EXPECT_EQ(settei(f, "CountSpeed"), "2");
    // The menu item at each default index is ticked.
    EXPECT_TRUE(f.game->view().commands.pointers[0].checked && f.game->view().commands.sounds[1].checked && f.game->view().commands.circleCounts[2].checked
                && f.game->view().commands.countSpeeds[2].checked);
}

TEST(Settings, StoredChoicesAreRestoredAndOutOfRangeOnesTakeTheDefault)
{
    // From the rows, circle index 0 to 3 gives 200, 350, 500 and 1000 circles, count speed 0 to 3
    // gives steps of 18, 24, 30 and 40, and cursor 1 is the arrow and 2 the cross; indices past
    // either end or negative fall back to the defaults.
    const struct { const char *cursor, *sound, *circle, *speed; PointerShape shape; bool wav; int circles, count; } cases[] = {
        {"2", "0", "3", "0", PointerShape::Cross, false, 1000, 18},
        {"1", "1", "0", "3", PointerShape::Arrow, true, 200, 40},
        {"3", "2", "4", "4", PointerShape::Stick, true, 500, 30},
        {"-1", "-5", "-2", "99999", PointerShape::Stick, true, 500, 30},
        {"x", "", "1", "1", PointerShape::Stick, false, 350, 24},
    };
    for (const auto& c : cases) {
        GameFixture f;
        f.profile.writeString("Settei", "Cursor", c.cursor, f.ini());
        f.profile.writeString("Settei", "Sound", c.sound, f.ini());
        f.profile.writeString("Settei", "Circle", c.circle, f.ini());
        f.profile.writeString("Settei", "CountSpeed", c.speed, f.ini());
        f.game->startUp();
        f.settle();
        EXPECT_EQ(f.game->view().pointer, c.shape);
        EXPECT_EQ(bool(f.game->parts().records.settings().waveSounds), c.wav);
        EXPECT_EQ(f.game->parts().records.settings().failureCircles(), c.circles);
        EXPECT_EQ(f.game->parts().records.settings().countdownStep(), c.count);
        // What stands in the file afterwards is the choice applied.
        EXPECT_EQ(settei(f, "Cursor"), QString::number(int(c.shape)));
    }
}

TEST(Settings, EachChoiceTicksOneItemAndWritesAtOnce)
{
    GameFixture f(Start::Yes);
    // choose writes to the file at once; no separate save step is needed before reading it back.
    f.game->choose(Choice::CircleCount, 1);
    EXPECT_EQ(settei(f, "Circle"), "1");
    int ticked = 0;
    // Adding up the checked flags counts the ticked items, and the choice must leave exactly one.
    for (const auto& item : f.game->view().commands.circleCounts)
        ticked += item.checked;
    EXPECT_EQ(ticked, 1);
    EXPECT_TRUE(f.game->view().commands.circleCounts[1].checked);
    f.game->choose(Choice::Sound, 0);
    EXPECT_TRUE(f.game->view().commands.sounds[0].checked);
    EXPECT_FALSE(f.game->view().commands.sounds[1].checked);
    EXPECT_EQ(settei(f, "Sound"), "0");
    f.game->choose(Choice::Pointer, 2);
    EXPECT_EQ(f.game->view().pointer, PointerShape::Cross);
}

TEST(Settings, ThousandCirclesInAFailureAndThreeThousandInAClear)
{
    GameFixture f(Start::Yes);
    // Index 3 is the 1000-circle choice.
    f.game->choose(Choice::CircleCount, 3);
    f.loadCourse(TestCourse{});
    f.armAndGo();
    f.game->move(TestCourse::WallX, TestCourse::WallY);
    // The burst emits Burst::CirclesPerFrame circles a frame, and settle is expected to run 1000 /
    // CirclesPerFrame frames plus one more.
    EXPECT_EQ(f.settle(), 1000 / Burst::CirclesPerFrame + 1);
    f.game->release(MouseButton::Left, TestCourse::WallX, TestCourse::WallY);
    // After the failure is released the run is armed again, and reaching the goal bursts three
    // times the failure's count, 3000 circles.
    f.armAndGo();
    f.game->move(TestCourse::GoalX, TestCourse::MidY);
    EXPECT_EQ(f.settle(), 3000 / Burst::CirclesPerFrame + 1);
}

TEST(Settings, TheBeepChoiceMakesEverySoundABeepAlsoAtStartUp)
{
    GameFixture f;
    f.profile.writeString("Settei", "Sound", "0", f.ini());
    f.game->startUp();
    f.settle();
    // With the beep choice stored, the start-up sound is already a beep.
    EXPECT_EQ(f.sound.beeps, 1);
    EXPECT_TRUE(f.sound.played.empty());
    f.loadCourse(TestCourse{});
    f.armAndGo();
    // Arming and starting the run adds four beeps.
    EXPECT_EQ(f.sound.beeps, 1 + 4);
    f.game->move(TestCourse::WallX, TestCourse::WallY); // the failure's sound
    f.settle();
    EXPECT_EQ(f.sound.beeps, 6);
    // No wave sound was played at any point, only beeps.
    EXPECT_TRUE(f.sound.played.empty());
}

TEST(HiddenMode, TheChordTogglesOnlyWithExactlyShiftCtrlAlt)
{
    GameFixture f(Start::Yes);
    const Qt::KeyboardModifiers all = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    // Each of these sets lacks one of Shift, Ctrl and Alt or adds Meta, so none of them may toggle
    // the mode or show a message.
    for (Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier),
                                    Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier), all | Qt::MetaModifier})
        f.game->keyDown(Qt::Key_Z, m);
    EXPECT_FALSE(f.game->parts().records.settings().hiddenMode);
    EXPECT_TRUE(f.host.messages.empty());

    f.game->keyDown(Qt::Key_Z, all);
    EXPECT_TRUE(f.game->parts().records.settings().hiddenMode);
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0].title, "裏技の開放");
    EXPECT_EQ(f.host.messages[0].text, "裏技は開放されたようだ。\r\n内容が分からなければＱＵＭＯに聞いてみよう。");
    EXPECT_EQ(f.host.messages[0].icon, MsgIcon::Information);
    // The new state is persisted at once as the text TRUE.
    EXPECT_EQ(settei(f, "CanUseRightButton"), "TRUE");

    // An extra keypad flag does not stop the chord; the second press turns the mode off again.
    f.game->keyDown(Qt::Key_Z, all | Qt::KeypadModifier);
    EXPECT_FALSE(f.game->parts().records.settings().hiddenMode);
    EXPECT_EQ(f.host.messages[1].title, "裏技の封印");
    EXPECT_EQ(f.host.messages[1].text, "裏技は再び封印された。\r\n必要があったらまた開放してほしい。");
    EXPECT_EQ(settei(f, "CanUseRightButton"), "FALSE");
}

TEST(HiddenMode, RestoredFromACaseSensitiveTruePrefix)
{
    // Only an upper-case TRUE at the start counts: "TRUEISH" and the space-padded value read as
    // on, while lower or mixed case and "TRU" read as off.
    const struct { const char* value; bool on; } cases[] = {
        {"TRUE", true}, {"TRUEISH", true}, {"  TRUE  ", true}, {"true", false}, {"True", false}, {"FALSE", false}, {"TRU", false}};
    for (const auto& c : cases) {
        GameFixture f;
        f.profile.writeString("Settei", "CanUseRightButton", c.value, f.ini());
        f.game->startUp();
        f.settle();
        EXPECT_EQ(bool(f.game->parts().records.settings().hiddenMode), c.on) << c.value;
    }
}

TEST(Dialogs, ColourCheckAboutAndHelp)
{
    GameFixture f(Start::Yes);
    // Shift+F2 opens the colour check; with no course loaded it shows white, black, black.
    f.game->keyDown(Qt::Key_F2, Qt::ShiftModifier);
    ASSERT_EQ(f.host.colourChecks.size(), 1u);
    EXPECT_EQ(f.host.colourChecks[0], (std::array<Colour, 3>{White, Black, Black}));
    f.loadCourse(TestCourse{});
    f.game->show(Dialog::ColourCheck);
    // With a course loaded the three colours are its start, goal and path, in that order.
    EXPECT_EQ(f.host.colourChecks[1], (std::array<Colour, 3>{TestCourse{}.start, TestCourse{}.goal, TestCourse{}.path}));

    f.game->show(Dialog::About);
    f.game->parts().records.setHiddenMode(true);
    f.game->show(Dialog::About);
    // The About dialog is passed the hidden-mode state at each showing.
    EXPECT_EQ(f.host.aboutShowings, (std::vector<bool>{false, true}));
    f.game->show(Dialog::Help);
    f.game->keyDown(Qt::Key_F1, {});
    // The Help command and F1 are both counted as showings of help.
    EXPECT_EQ(f.host.helpShown, 2);
}

TEST(Dialogs, QuittingAsksAndNoKeepsTheGameRunning)
{
    GameFixture f(Start::Yes);
    // With no queued answers the fake host replies No, so the game keeps running.
    f.game->confirmQuit(); // No (the default answer)
    f.game->confirmQuit();
    EXPECT_EQ(f.host.quits, 0);
    ASSERT_EQ(f.host.messages.size(), 2u);
    for (const auto& m : f.host.messages) {
        EXPECT_EQ(m.text, "Zorvak を終了しますか?");
        EXPECT_EQ(m.buttons, MsgButtons::YesNo);
        EXPECT_TRUE(m.defaultNo);
        EXPECT_EQ(m.icon, MsgIcon::None);
    }
    // The host hands out queued answers in order; a Yes ends the game through one quit call.
    f.host.answers = {MsgResult::Yes};
    f.game->confirmQuit();
    EXPECT_EQ(f.host.quits, 1);
    // The window asks the same question itself when it is closed or the
    // desktop session ends (GameWindowEvents).
    EXPECT_EQ(quitQuestion().text, f.host.messages.front().text);
    EXPECT_EQ(quitQuestion().buttons, MsgButtons::YesNo);
    EXPECT_TRUE(quitQuestion().defaultNo);
}
