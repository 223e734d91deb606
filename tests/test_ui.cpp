// What the two programs' windows share: fonts, dialog set-up, the colour
// swatch and the pointer-to-pixel mapping.
#include "colour_swatch.h"
#include "look.h"
#include "pointer.h"

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(FormFont, PointsBecomePixelsAtNinetySixDotsAnInch)
{
    const struct { double points; int pixels; } cases[] = {
        {9, 12}, {11.25, 15}, {12, 16}, {14.25, 19}, {18, 24}, {21.75, 29}, {48, 64}, {72, 96},
    };
    for (const auto& c : cases) {
        const QFont f = formFont(c.points);
        EXPECT_EQ(f.pixelSize(), c.pixels) << c.points;
        // Set in pixels, so the screen's dots per inch play no part.
        EXPECT_EQ(f.pointSizeF(), -1) << c.points;
    }
}

TEST(FormFont, TheFormsFamilyFirstThenTheJapaneseStandIns)
{
    const QFont plain = formFont(12);
    EXPECT_EQ(plain.families(), (QStringList{"ＭＳ Ｐゴシック", "IPAPGothic", "Noto Sans CJK JP"}));
    EXPECT_FALSE(plain.bold() || plain.italic() || plain.underline());
    const QFont all = formFont(12, true, true, true);
    EXPECT_TRUE(all.bold() && all.italic() && all.underline());
    EXPECT_TRUE(formFont(12, true).bold());
    EXPECT_FALSE(formFont(12, true).italic());
}

TEST(DialogSetUp, CaptionPlaceFixedSizeAndOptionalBackground)
{
    for (const QColor& background : {QColor(), QColor(255, 128, 0)}) {
        QDialog d;
        const QColor before = d.palette().color(QPalette::Window);
        setUpDialog(d, QStringLiteral("色の確認"), QRect(147, 134, 311, 215), background);
        EXPECT_EQ(d.windowTitle(), "色の確認");
        EXPECT_EQ(d.geometry(), QRect(147, 134, 311, 215));
        EXPECT_EQ(d.minimumSize(), QSize(311, 215));
        EXPECT_EQ(d.maximumSize(), QSize(311, 215));
        EXPECT_EQ(d.autoFillBackground(), background.isValid());
        EXPECT_EQ(d.palette().color(QPalette::Window), background.isValid() ? background : before);
    }
}

TEST(FormControls, LabelsAndButtonsTakeNamePlaceFontAndRole)
{
    QWidget parent;
    QLabel* label = addLabel(&parent, QStringLiteral("limitCaption"), QStringLiteral("制限時間"), {8, 16, 89, 25},
                             formFont(12), Qt::AlignHCenter | Qt::AlignTop);
    EXPECT_EQ(label->parent(), &parent);
    EXPECT_EQ(label->objectName(), "limitCaption");
    EXPECT_EQ(label->text(), "制限時間");
    EXPECT_EQ(label->geometry(), QRect(8, 16, 89, 25));
    EXPECT_EQ(label->font().pixelSize(), 16);
    EXPECT_EQ(label->alignment(), Qt::AlignHCenter | Qt::AlignTop);

    for (bool isDefault : {true, false}) {
        QPushButton* b = addButton(&parent, QStringLiteral("okButton"), QStringLiteral("OK"), {104, 176, 105, 33},
                                   formFont(14.25), isDefault);
        EXPECT_EQ(b->objectName(), "okButton");
        EXPECT_EQ(b->text(), "OK");
        EXPECT_EQ(b->geometry(), QRect(104, 176, 105, 33));
        EXPECT_EQ(b->font().pixelSize(), 19);
        EXPECT_EQ(b->isDefault(), isDefault);
    }

    QLabel* picture = addPicture(&parent, QStringLiteral("icon"), {24, 24, 36, 36},
                                 QStringLiteral(":/pictures/about.png"));
    EXPECT_EQ(picture->objectName(), "icon");
    EXPECT_EQ(picture->geometry(), QRect(24, 24, 36, 36));
    EXPECT_EQ(picture->pixmap().size(), QPixmap(QStringLiteral(":/pictures/about.png")).size());
    EXPECT_FALSE(picture->pixmap().isNull());
    // A picture that is not there leaves an empty label, nothing worse.
    EXPECT_TRUE(addPicture(&parent, QStringLiteral("missing"), {0, 0, 8, 8}, QStringLiteral(":/no/such.png"))
                    ->pixmap().isNull());

    setBackground(*label, QColor(0, 255, 0));
    setTextColour(*label, QColor(255, 0, 0));
    EXPECT_TRUE(label->autoFillBackground());
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(0, 255, 0));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

TEST(ColourSwatch, FilledWithItsColourInsideABlackOutline)
{
    QWidget parent;
    ColourSwatch swatch(&parent, rgb(0, 128, 255));
    swatch.setGeometry(0, 0, 89, 41);
    const auto shows = [&](Colour inside) {
        const QImage shot = swatch.grab().toImage();
        EXPECT_EQ(shot.pixelColor(44, 20), toQColor(inside));
        for (const QPoint corner : {QPoint(0, 0), QPoint(88, 0), QPoint(0, 40), QPoint(88, 40), QPoint(44, 0)})
            EXPECT_EQ(shot.pixelColor(corner), QColor(Qt::black)) << corner.x() << "," << corner.y();
    };
    EXPECT_EQ(swatch.colour(), rgb(0, 128, 255));
    shows(rgb(0, 128, 255));
    for (Colour c : {White, rgb(250, 200, 0), Black}) {
        swatch.setColour(c);
        EXPECT_EQ(swatch.colour(), c);
        shows(c);
    }
    EXPECT_EQ(ColourSwatch(&parent).colour(), Black);
}

TEST(PointerMapping, ThePixelIsThePixelUnderThePointerOnAnyScreen)
{
    const struct { QPointF position; qreal ratio; QPoint pixel; } cases[] = {
        {{100, 60}, 1.0, {100, 60}},      // ordinary screen: the position itself
        {{-30, 400}, 1.0, {-30, 400}},    // outside the picture, as it is
        {{100.5, 60.5}, 2.0, {100, 60}},  // second device pixel of picture pixel 100
        {{101, 61}, 2.0, {101, 61}},
        {{100 + 2 / 3.0, 0}, 1.5, {101, 0}}, // device pixel 151 shows picture pixel 101
        {{100, 0}, 1.5, {100, 0}},            // device pixel 150 shows picture pixel 100
        {{101 + 1 / 3.0, 0}, 1.5, {101, 0}},  // device pixel 152 shows picture pixel 101
        {{-0.5, -0.5}, 2.0, {-1, -1}},    // just outside stays outside
        {{100, 60}, 0.0, {100, 60}},      // no ratio known: an ordinary screen
    };
    for (const auto& c : cases)
        EXPECT_EQ(pixelUnderPointer(c.position, c.ratio), c.pixel) << c.position.x() << " at " << c.ratio;
}
