// What the two programs' windows share: fonts, dialog set-up, the colour
// swatch, the pointer-to-pixel mapping and whole-factor zoom of a form.
#include "colour_swatch.h"
#include "deferred_icon_style.h"
#include "font_warm_up.h"
#include "look.h"
#include "pointer.h"
#include "sound_player.h"
#include "zoom.h"

#include <QCoreApplication>
#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QMenu>
#include <QMenuBar>
#include <QRawFont>
#include <QStyleFactory>
#include <memory>
#include <QTextLayout>
#include <QTemporaryDir>
#include <QImage>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <string>

TEST(PixelFont, PointsBecomePixelsAtNinetySixDotsAnInch)
{
    const struct { double points; int pixels; } cases[] = {
        {9, 12}, {11.25, 15}, {12, 16}, {14.25, 19}, {18, 24}, {21.75, 29}, {48, 64}, {72, 96},
    };
    for (const auto& c : cases) {
        const QFont f = pixelFont(c.points);
        EXPECT_EQ(f.pixelSize(), c.pixels) << c.points;
        // Set in pixels, so the screen's dots per inch play no part.
        EXPECT_EQ(f.pointSizeF(), -1) << c.points;
    }
}

TEST(PixelFont, TheWindowsFamilyFirstThenTheJapaneseStandInsThatAreInstalled)
{
    const QStringList all{"ＭＳ Ｐゴシック", "IPAPGothic", "Noto Sans CJK JP"};
    QStringList installed;
    for (const QString& family : all)
        if (QFontDatabase::hasFamily(family))
            installed << family;
    const QFont plain = pixelFont(12);
    // A family that is not there is left out (Qt would look it up among its
    // substitutes first); the test machine has IPAPGothic from the packages.
    EXPECT_EQ(plain.families(), installed.isEmpty() ? all : installed);
    EXPECT_TRUE(plain.families().contains("IPAPGothic"));
    EXPECT_FALSE(plain.bold() || plain.italic() || plain.underline());
    const QFont all3 = pixelFont(12, Bold | Italic | Underlined);
    EXPECT_TRUE(all3.bold() && all3.italic() && all3.underline());
    EXPECT_TRUE(pixelFont(12, Bold).bold());
    EXPECT_FALSE(pixelFont(12, Bold).italic());
}

TEST(MenuFont, TheGameTypefaceAtTheDesktopSizeForEveryMenu)
{
    QFont desktop(QStringLiteral("DejaVu Sans"));
    desktop.setPointSizeF(10.5);
    const QFont font = menuFont(desktop);
    EXPECT_EQ(font.families(), pixelFont(12).families());
    EXPECT_EQ(font.pointSizeF(), 10.5);

    // A menu's kana, kanji, mnemonic and shortcut come from one font (with the
    // desktop's Latin font they came from two, with fontconfig looking the
    // Japanese one up script by script).
    QTextLayout layout(QStringLiteral("ファイルを開く(O)  Ctrl+O  新標準ステージ(N)"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList drawnIn;
    for (const QGlyphRun& run : layout.glyphRuns())
        drawnIn << run.rawFont().familyName();
    drawnIn.removeDuplicates();
    EXPECT_EQ(drawnIn, QStringList{"IPAPGothic"});

    const QFont before = QApplication::font("QMenu");
    useGameTypefaceInMenus();
    QMenuBar bar;
    QMenu* menu = bar.addMenu(QStringLiteral("ファイル(&F)"));
    bar.ensurePolished();
    menu->ensurePolished();
    EXPECT_EQ(bar.font().families(), pixelFont(12).families());
    EXPECT_EQ(menu->font().families(), pixelFont(12).families());
    EXPECT_EQ(menu->font().pointSizeF(), QApplication::font().pointSizeF());
    QApplication::setFont(before, "QMenuBar");
    QApplication::setFont(before, "QMenu");
}

namespace {

// What fontconfig makes of a request under a configuration: the font it
// chooses (family, style, file) and how it is drawn.
std::string chosenFont(FcConfig* config, const char* request)
{
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(request));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return "(none)";
    FcObjectSet* drawn = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, FC_PIXEL_SIZE, FC_ANTIALIAS,
                                          FC_HINTING, FC_HINT_STYLE, FC_AUTOHINT, FC_RGBA, FC_LCD_FILTER,
                                          FC_EMBEDDED_BITMAP, FC_EMBOLDEN, nullptr);
    FcPattern* kept = FcPatternFilter(match, drawn);
    FcChar8* text = FcNameUnparse(kept);
    std::string chosen = text ? reinterpret_cast<const char*>(text) : "(unnamed)";
    std::free(text);
    FcPatternDestroy(kept);
    FcObjectSetDestroy(drawn);
    FcPatternDestroy(match);
    return chosen;
}

} // namespace

// The configuration read ahead of the window chooses and draws every font as
// fontconfig's own set-up does.
TEST(FontConfiguration, ChoosesAndDrawsTheFontsFontconfigsOwnSetUpDoes)
{
    FcConfig* ours = readFontConfiguration();
    ASSERT_NE(ours, nullptr);
    FcConfig* standard = FcInitLoadConfigAndFonts();
    ASSERT_NE(standard, nullptr);
    const auto destroy = qScopeGuard([&] { FcConfigDestroy(ours); FcConfigDestroy(standard); });
    EXPECT_EQ(FcConfigGetFonts(ours, FcSetSystem)->nfont, FcConfigGetFonts(standard, FcSetSystem)->nfont);
    for (const char* request : {"sans", "serif", "monospace", "IPAPGothic", "IPAGothic:bold", "sans:lang=ja",
                                "Sans Serif:pixelsize=12", "MS UI Gothic", "monospace:lang=ja:italic", "emoji"}) {
        const std::string chosen = chosenFont(ours, request);
        EXPECT_NE(chosen.find(":file="), std::string::npos) << request << ": " << chosen;
        EXPECT_EQ(chosen, chosenFont(standard, request)) << request;
    }
}

// Where the configuration cannot be read as fontconfig's own set-up would use
// it, nothing is read and that set-up does the whole.
TEST(FontConfiguration, NothingWithoutAConfigurationFileOrACacheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&dir](const char* name, const QByteArray& body) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?>\n<fontconfig>" + body + "</fontconfig>\n");
        return file.fileName();
    };
    const QByteArray fonts = "<dir>/usr/share/fonts</dir>";
    const QByteArray cache = "<cachedir>/var/cache/fontconfig</cachedir>";
    const struct { QString file; bool read; } cases[] = {
        {dir.filePath(QStringLiteral("missing.conf")), false},
        {write("no-cache.conf", fonts), false},
        {write("broken.conf", fonts + cache + "<match>"), false},
        {write("whole.conf", fonts + cache), true},
    };
    const QByteArray before = qgetenv("FONTCONFIG_FILE");
    const bool wasSet = qEnvironmentVariableIsSet("FONTCONFIG_FILE");
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("FONTCONFIG_FILE", before);
        else
            qunsetenv("FONTCONFIG_FILE");
    });
    for (const auto& c : cases) {
        qputenv("FONTCONFIG_FILE", QFile::encodeName(c.file));
        FcConfig* config = readFontConfiguration();
        EXPECT_EQ(config != nullptr, c.read) << c.file.toStdString();
        if (config) {
            EXPECT_GT(FcConfigGetFonts(config, FcSetSystem)->nfont, 0);
            FcConfigDestroy(config);
        }
    }
}

TEST(DeferredIconStyle, TheExtensionButtonsIconIsTheStylesOwnWhenDrawn)
{
    DeferredIconStyle deferred(QStringLiteral("Fusion"));
    const std::unique_ptr<QStyle> own(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const auto which : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton,
                             QStyle::SP_TitleBarCloseButton}) {
        const QIcon icon = deferred.standardIcon(which);
        EXPECT_FALSE(icon.isNull()) << which;
        const QIcon copy = icon; // (a copy that is then drawn reads its own)
        for (const QSize size : {QSize(16, 16), QSize(32, 32)}) {
            const QImage expected = own->standardIcon(which).pixmap(size).toImage();
            ASSERT_FALSE(expected.isNull()) << which;
            EXPECT_EQ(copy.pixmap(size).toImage(), expected) << which << " at " << size.width();
            EXPECT_EQ(icon.actualSize(size), own->standardIcon(which).actualSize(size)) << which;
        }
    }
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
                             pixelFont(12), Qt::AlignHCenter | Qt::AlignTop);
    EXPECT_EQ(label->parent(), &parent);
    EXPECT_EQ(label->objectName(), "limitCaption");
    EXPECT_EQ(label->text(), "制限時間");
    EXPECT_EQ(label->geometry(), QRect(8, 16, 89, 25));
    EXPECT_EQ(label->font().pixelSize(), 16);
    EXPECT_EQ(label->alignment(), Qt::AlignHCenter | Qt::AlignTop);

    for (bool isDefault : {true, false}) {
        QPushButton* b = addButton(&parent, QStringLiteral("okButton"), QStringLiteral("OK"), {104, 176, 105, 33},
                                   pixelFont(14.25), isDefault);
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
    const struct { QPointF position; qreal ratio; QPoint pixel; int zoom = 1; } cases[] = {
        {{100, 60}, 1.0, {100, 60}},      // ordinary screen: the position itself
        {{-30, 400}, 1.0, {-30, 400}},    // outside the picture, as it is
        {{100.5, 60.5}, 2.0, {100, 60}},  // second device pixel of picture pixel 100
        {{101, 61}, 2.0, {101, 61}},
        {{100 + 2 / 3.0, 0}, 1.5, {101, 0}}, // device pixel 151 shows picture pixel 101
        {{100, 0}, 1.5, {100, 0}},            // device pixel 150 shows picture pixel 100
        {{101 + 1 / 3.0, 0}, 1.5, {101, 0}},  // device pixel 152 shows picture pixel 101
        {{-0.5, -0.5}, 2.0, {-1, -1}},    // just outside stays outside
        {{100, 60}, 0.0, {100, 60}},      // no ratio known: an ordinary screen
        {{129, 0}, 1.0, {64, 0}, 2},      // zoom 2: the right half of pixel 64
        {{130, 0}, 1.0, {65, 0}, 2},
        {{69, 0}, 1.0, {34, 0}, 2},       // the right half of pixel 34
        {{65.5, 0}, 2.0, {32, 0}, 2},     // zoom 2 at scale 2: device pixel 131, the last of pixel 32
        {{66, 0}, 2.0, {33, 0}, 2},
        {{67 + 1 / 3.0, 0}, 1.5, {33, 0}, 2}, // 3 device pixels a pixel: 101 is the last of pixel 33
        {{68, 0}, 1.5, {34, 0}, 2},           // device pixel 102 starts pixel 34
        {{194, 5}, 1.0, {64, 1}, 3},
        {{-1, -1}, 1.0, {-1, -1}, 3},     // just outside stays outside
    };
    for (const auto& c : cases)
        EXPECT_EQ(pixelUnderPointer(c.position, c.ratio, c.zoom), c.pixel)
            << c.position.x() << " at " << c.ratio << " zoom " << c.zoom;
}

TEST(PointerMapping, TheWindowsUnroundedPositionIsUsedAndAMadeUpEventKeepsItsOwn)
{
    QWidget window;
    window.resize(300, 200);
    QWidget area(&window);
    area.setGeometry(10, 40, 200, 100);
    const struct {
        QPointF position; // in the area, as the widget's event gives it
        QPointF scene;    // in the window
        QPointF expected;
    } cases[] = {
        {{65, 20}, {74.5, 60}, {64.5, 20}},        // rounded up from the window's 74.5
        {{30, 20}, {40 + 1 / 3.0, 60}, {30 + 1 / 3.0, 20}},
        {{30, 20}, {30, 20}, {30, 20}},            // made for the widget alone: its own position
    };
    for (const auto& c : cases) {
        QMouseEvent e(QEvent::MouseMove, c.position, c.scene, c.scene, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        EXPECT_EQ(pointerPosition(area, e), c.expected) << c.scene.x();
    }
    // Two levels down: the places of the widget and of its parent both count.
    QWidget inner(&area);
    inner.setGeometry(5, 7, 50, 50);
    QMouseEvent e(QEvent::MouseMove, QPointF(15, 13), QPointF(30.25, 60.5), QPointF(30.25, 60.5), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(pointerPosition(inner, e), QPointF(15.25, 13.5));
}

// The sound output (Qt Multimedia) is a module: loaded in the background once
// asked, or at the first sound; without it the player is silent and says why.
TEST(QtSoundPlayer, TheOutputModuleIsLoadedWhenAskedAndWithoutItThePlayerIsSilentAndSaysWhy)
{
    QtSoundPlayer player(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/zorvak"));
    player.loadInBackground();
    player.play(QByteArray()); // not a wave: nothing plays, but the output is made
    EXPECT_TRUE(player.loaded());
    EXPECT_TRUE(player.unavailable().isEmpty()) << player.unavailable().toStdString();

    QTemporaryDir empty;
    QtSoundPlayer none(empty.path());
    none.play(QByteArray());
    EXPECT_FALSE(none.loaded());
    EXPECT_TRUE(none.unavailable().contains(QStringLiteral("libzorvak-sound.so"))) << none.unavailable().toStdString();
}

TEST(LayoutZoom, PlacesSizesFontsAndFramesGrowByWholeFactorsAndComeBack)
{
    QWidget form;
    form.setFixedSize(300, 200);
    QLabel* label = addLabel(&form, QStringLiteral("label"), QStringLiteral("制限時間"), {8, 16, 89, 25},
                             pixelFont(14.25), Qt::AlignLeft);
    auto* frame = new QFrame(&form);
    frame->setGeometry(100, 0, 105, 190);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setLineWidth(1);
    auto* inner = new QLabel(QStringLiteral("x"), frame); // inherits its font
    inner->setGeometry(4, 4, 20, 10);
    QImage dots(2, 1, QImage::Format_RGB32);
    dots.setPixel(0, 0, qRgb(255, 0, 0));
    dots.setPixel(1, 0, qRgb(0, 0, 255));
    auto* picture = new QLabel(&form);
    picture->setPixmap(QPixmap::fromImage(dots));
    LayoutZoom zoom(form);
    for (const int z : {3, 2, 1}) {
        SCOPED_TRACE(z);
        zoom.apply(z);
        EXPECT_EQ(zoom.zoom(), z);
        EXPECT_EQ(form.minimumSize(), QSize(300, 200) * z);
        EXPECT_EQ(form.maximumSize(), QSize(300, 200) * z);
        EXPECT_EQ(label->geometry(), QRect(8 * z, 16 * z, 89 * z, 25 * z));
        EXPECT_EQ(label->font().pixelSize(), 19 * z);
        EXPECT_EQ(frame->geometry(), QRect(100 * z, 0, 105 * z, 190 * z));
        EXPECT_EQ(frame->lineWidth(), z);
        EXPECT_EQ(inner->geometry(), QRect(4 * z, 4 * z, 20 * z, 10 * z));
        EXPECT_FALSE(inner->testAttribute(Qt::WA_SetFont));
        // The picture's pixels become z x z blocks, no blending between them.
        const QImage shown = picture->pixmap().toImage();
        ASSERT_EQ(shown.size(), QSize(2 * z, z));
        EXPECT_EQ(shown.pixel(z - 1, z - 1) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(shown.pixel(z, 0) & 0xFFFFFF, 0x0000FFu);
    }
}

TEST(LayoutZoom, TheLargestZoomThatFitsTheScreen)
{
    const struct {
        QSize available;
        int wanted, zoom;
    } cases[] = {
        {{3840, 2160}, 3, 3}, {{1920, 1080}, 3, 2}, {{1920, 1080}, 2, 2}, {{1280, 1024}, 3, 2},
        {{1236, 749}, 3, 1},  // one pixel short of zoom 2
        {{1236, 750}, 3, 2},  {{800, 600}, 3, 1},   {{640, 400}, 2, 1}, // zoom 1 even when it does not fit
        {{3840, 2160}, 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(largestZoomThatFits({618, 360}, {0, 30}, c.available, c.wanted), c.zoom)
            << c.available.width() << "x" << c.available.height() << " wanting " << c.wanted;
}
