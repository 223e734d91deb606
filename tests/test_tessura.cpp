// Tessura: the model (open, pick, assign, limit, save) and the window's mapping.
#include "colour_swatch.h"
#include "course.h"
#include "course_file_chooser.h"
#include "file_limit.h"
#include "immutable.h"
#include "paint_box.h"
#include "tessura_check.h"
#include "tessura_model.h"
#include "tessura_window.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QTest>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QBuffer>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <cmath>
#include <functional>
#include <vector>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr Colour Red = rgb(255, 0, 0);
constexpr Colour Green = rgb(0, 160, 0);
constexpr Colour Navy = rgb(0, 0, 128);

// Every pixel its own colour, so a misplaced pixel shows.
Colour pattern(int x, int y)
{
    return rgb(x % 256, y % 256, (x / 256) * 64 + (y / 256) * 16 + 7);
}

QString makePicture(const QString& path, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, toQRgb(pattern(x, y)));
    EXPECT_TRUE(img.save(path, "BMP"));
    return path;
}

// Three bands: red on the left, green in the middle, navy on the right.
QString makeBands(const QString& path)
{
    QImage img(CourseWidth, CourseHeight, QImage::Format_RGB32);
    for (int y = 0; y < CourseHeight; ++y)
        for (int x = 0; x < CourseWidth; ++x)
            img.setPixel(x, y, toQRgb(x < 160 ? Red : x < 320 ? Green : Navy));
    EXPECT_TRUE(img.save(path, "BMP"));
    return path;
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

CourseLegend headerOfFile(const QString& path)
{
    const QImage img(path);
    return readCourseHeader([&](int x, int y) {
        return x < img.width() && y < img.height() ? fromQRgb(img.pixel(x, y)) : NoColour;
    });
}

bool isHeaderPixel(int x, int y)
{
    return (y == 0 && (x <= 2 || x == 479)) || (y == 359 && (x == 0 || x == 479));
}

// Pick the three band colours and assign them as start, goal and path.
void chooseBandColours(TessuraModel& m)
{
    m.pick(10, 10);
    m.assign(0);
    m.pick(200, 10);
    m.assign(1);
    m.pick(400, 10);
    m.assign(2);
}

class TessuraTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    QString file(const QString& name) const { return tmp.filePath(name); }
    QTemporaryDir tmp;
    TessuraModel model;
};

TEST_F(TessuraTest, StartsGreyBlackAndThirtySeconds)
{
    EXPECT_TRUE(model.coursePath().isEmpty());
    EXPECT_EQ(model.image().size(), QSize(480, 360));
    EXPECT_EQ(model.colourAt(0, 0), Grey);
    EXPECT_EQ(model.colourAt(479, 359), Grey);
    EXPECT_EQ(model.picked(), Black);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(model.legend(i), Black);
    EXPECT_EQ(model.limitStep(), 6);
    EXPECT_EQ(model.limitText(), "30秒");
}

TEST_F(TessuraTest, SaveBeforeOpenDoesNothing)
{
    const TessuraModel::Result r = model.save();
    EXPECT_EQ(r.kind, TessuraModel::Result::Nothing);
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_TRUE(QDir(tmp.path()).isEmpty());
    EXPECT_EQ(model.colourAt(0, 0), Grey); // nothing painted either
}

TEST_F(TessuraTest, UntouchedSwatchesWriteAnAllBlackHeaderThatReadsAs135Seconds)
{
    const QString path = makeBands(file("c.bmp"));
    ASSERT_TRUE(model.open(path).ok());
    model.setLimitStep(3);
    ASSERT_EQ(model.save().kind, TessuraModel::Result::Done);
    const QImage saved(path);
    for (const QPoint p : {QPoint(0, 0), QPoint(1, 0), QPoint(2, 0), QPoint(0, 359), QPoint(479, 359), QPoint(479, 0)})
        EXPECT_EQ(fromQRgb(saved.pixel(p)), Black) << p.x() << "," << p.y();
    EXPECT_EQ(headerOfFile(path).timeLimit, 135);
}

TEST_F(TessuraTest, CourseDecodesToTheChosenColoursAndLimitAndSavesRepeatably)
{
    const QString path = makeBands(file("c.bmp"));
    ASSERT_TRUE(model.open(path).ok());
    chooseBandColours(model);
    EXPECT_EQ(model.legend(0), Red);
    EXPECT_EQ(model.legend(1), Green);
    EXPECT_EQ(model.legend(2), Navy);
    for (int step : {9, 22}) {
        model.setLimitStep(step);
        ASSERT_TRUE(model.save().ok());
        const CourseLegend l = headerOfFile(path);
        EXPECT_EQ(l.startColor, Red);
        EXPECT_EQ(l.goalColor, Green);
        EXPECT_EQ(l.pathColor, Navy);
        EXPECT_EQ(l.timeLimit, step * 5);
    }
    // A 24-bit BMP of exactly the course area.
    const QByteArray bytes = bytesOf(path);
    ASSERT_GE(bytes.size(), 54);
    EXPECT_EQ(bytes.left(2), "BM");
    EXPECT_EQ(quint8(bytes[28]), 24);
    EXPECT_EQ(QImage(path).size(), QSize(480, 360));
}

TEST_F(TessuraTest, SecondPictureKeepsColoursAndLimit)
{
    const QString first = makeBands(file("first.bmp"));
    const QString second = makePicture(file("second.bmp"), 480, 360);
    ASSERT_TRUE(model.open(first).ok());
    chooseBandColours(model);
    model.setLimitStep(11);
    ASSERT_TRUE(model.open(second).ok());
    EXPECT_EQ(model.coursePath(), second);
    EXPECT_EQ(model.colourAt(100, 100), pattern(100, 100));
    EXPECT_EQ(model.legend(0), Red);
    EXPECT_EQ(model.legend(1), Green);
    EXPECT_EQ(model.legend(2), Navy);
    EXPECT_EQ(model.picked(), Navy);
    EXPECT_EQ(model.limitStep(), 11);
    ASSERT_TRUE(model.save().ok());
    const CourseLegend l = headerOfFile(second);
    EXPECT_EQ(l.startColor, Red);
    EXPECT_EQ(l.timeLimit, 55);
}

TEST_F(TessuraTest, SmallPicturePaddedGreyAndLargePictureCut)
{
    for (const QSize size : {QSize(300, 200), QSize(600, 400)}) {
        SCOPED_TRACE(size.width());
        const QString path = makePicture(file(QStringLiteral("p%1.bmp").arg(size.width())), size.width(), size.height());
        TessuraModel m;
        ASSERT_TRUE(m.open(path).ok());
        ASSERT_TRUE(m.save().ok());
        const QImage saved(path);
        ASSERT_EQ(saved.size(), QSize(480, 360));
        int wrong = 0;
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 480; ++x) {
                if (isHeaderPixel(x, y))
                    continue;
                const Colour want = x < size.width() && y < size.height() ? pattern(x, y) : Grey;
                wrong += fromQRgb(saved.pixel(x, y)) != want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(TessuraTest, PickingOutsideASmallPictureGivesGreyAndHeaderPixelsArePickableAfterSave)
{
    ASSERT_TRUE(model.open(makePicture(file("small.bmp"), 300, 200)).ok());
    EXPECT_EQ(model.pick(10, 20), pattern(10, 20));
    EXPECT_EQ(model.pick(400, 300), Grey);
    EXPECT_EQ(model.picked(), Grey);
    EXPECT_EQ(model.pick(299, 199), pattern(299, 199));
    model.pick(480, 0); // off the area: the picked colour stays
    EXPECT_EQ(model.picked(), pattern(299, 199));

    model.pick(5, 5);
    model.assign(0); // start
    model.pick(6, 6);
    model.assign(1); // goal
    model.pick(400, 300);
    model.assign(2); // path: grey
    model.setLimitStep(14); // digits 1 1 1: all three in the goal colour
    ASSERT_TRUE(model.save().ok());
    EXPECT_EQ(model.pick(0, 359), pattern(5, 5));
    EXPECT_EQ(model.pick(479, 359), pattern(6, 6));
    EXPECT_EQ(model.pick(479, 0), Grey);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(model.pick(x, 0), pattern(6, 6)) << x;
}

TEST_F(TessuraTest, LimitTextForEveryStep)
{
    for (int step = 1; step <= 27; ++step)
        EXPECT_EQ(TessuraModel::limitText(step), QString::number(step * 5) + "秒");
    model.setLimitStep(0);
    EXPECT_EQ(model.limitStep(), 1);
    model.setLimitStep(28);
    EXPECT_EQ(model.limitStep(), 27);
}

// ---- failures: reported, the user's file and the model untouched ----

// A BMP header that claims a picture of w x h at 24 bits, followed by the given
// number of pixel bytes.
QByteArray bmpHeader(qint32 w, qint32 h, int pixelBytes)
{
    QByteArray b(54 + pixelBytes, '\0');
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, quint32(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(w));
    put32(22, quint32(h));
    b[26] = 1;
    b[28] = 24;
    return b;
}

struct Snapshot {
    QImage image;
    QString path;
    std::array<Colour, 3> legend;
    Colour picked;
    int step;
    explicit Snapshot(const TessuraModel& m)
        : image(m.image().copy()), path(m.coursePath()), legend{m.legend(0), m.legend(1), m.legend(2)},
          picked(m.picked()), step(m.limitStep())
    {
    }
    void expectSame(const TessuraModel& m) const
    {
        EXPECT_TRUE(m.image() == image);
        EXPECT_EQ(m.coursePath(), path);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m.legend(i), legend[size_t(i)]);
        EXPECT_EQ(m.picked(), picked);
        EXPECT_EQ(m.limitStep(), step);
    }
};

TEST_F(TessuraTest, PictureThatCannotBeReadIsReportedAndChangesNothing)
{
    const QString good = makeBands(file("good.bmp"));
    ASSERT_TRUE(model.open(good).ok());
    chooseBandColours(model);
    model.setLimitStep(8);

    QByteArray png;
    {
        QImage img(20, 20, QImage::Format_RGB32);
        img.fill(Qt::red);
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
    }
    const QByteArray whole = bytesOf(makePicture(file("whole.bmp"), 100, 100));
    ASSERT_TRUE(QDir(tmp.path()).mkdir("folder.bmp"));
    const struct {
        const char* name;
        QByteArray bytes; // empty: not created by the table
    } cases[] = {
        {"missing.bmp", {}},
        {"folder.bmp", {}},
        {"png.bmp", png},
        {"text.bmp", "this is not a picture\n"},
        {"empty.bmp", QByteArray("")},
        {"truncated.bmp", whole.left(whole.size() / 2)},
        {"header-only.bmp", whole.left(40)},
        {"too-wide.bmp", bmpHeader(17000, 3, ((17000 * 24 + 31) / 32) * 4 * 3)},
        {"huge-claim.bmp", bmpHeader(16000, 16000, 64)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(c.name);
        if (!c.bytes.isNull())
            writeBytes(path, c.bytes);
        const QByteArray before = bytesOf(path);
        const Snapshot snap(model);
        const TessuraModel::Result r = model.open(path);
        EXPECT_EQ(r.kind, TessuraModel::Result::Failed);
        EXPECT_TRUE(r.message.contains(c.name));
        snap.expectSame(model);
        EXPECT_EQ(bytesOf(path), before);
    }
    // A later save still writes the picture that was loaded, where it came from.
    ASSERT_TRUE(model.save().ok());
    EXPECT_EQ(headerOfFile(good).timeLimit, 40);
}

// Makes a file impossible to replace: read-only permissions, and for the
// superuser (whom permissions do not stop) the immutable attribute.
class LockedFile {
public:
    explicit LockedFile(const QString& path) : path_(QFile::encodeName(path))
    {
        ::chmod(path_.constData(), 0444);
        ::chmod(dir().constData(), 0555);
        if (::access(path_.constData(), W_OK) == 0)
            immutable_ = setImmutable(path_, true);
    }
    ~LockedFile()
    {
        if (immutable_)
            setImmutable(path_, false);
        ::chmod(dir().constData(), 0755);
        ::chmod(path_.constData(), 0644);
    }
    bool locked() const { return ::access(path_.constData(), W_OK) != 0; }

private:
    QByteArray dir() const { return QFile::encodeName(QFileInfo(QString::fromLocal8Bit(path_)).absolutePath()); }
    QByteArray path_;
    bool immutable_ = false;
};

TEST_F(TessuraTest, ReadOnlyTargetIsReportedAndNothingChanges)
{
    ASSERT_TRUE(QDir(tmp.path()).mkdir("ro"));
    const QString path = makeBands(file("ro/course.bmp"));
    ASSERT_TRUE(model.open(path).ok());
    chooseBandColours(model);
    const QByteArray before = bytesOf(path);
    const Snapshot snap(model);
    {
        LockedFile lock(path);
        if (!lock.locked())
            GTEST_SKIP() << "this file system cannot make a file read-only for this user";
        const TessuraModel::Result r = model.save();
        EXPECT_EQ(r.kind, TessuraModel::Result::Failed);
        EXPECT_TRUE(r.message.contains("course.bmp"));
        EXPECT_TRUE(r.message.contains("保存できませんでした")) << r.message.toStdString();
    }
    snap.expectSame(model); // the header pixels were not painted into the area
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_EQ(QDir(tmp.filePath("ro")).entryList(QDir::Files | QDir::Hidden), QStringList{"course.bmp"});
}

TEST_F(TessuraTest, VanishedFolderIsReportedAndNothingChanges)
{
    ASSERT_TRUE(QDir(tmp.path()).mkdir("stick"));
    const QString path = makeBands(file("stick/course.bmp"));
    ASSERT_TRUE(model.open(path).ok());
    chooseBandColours(model);
    const Snapshot snap(model);
    ASSERT_TRUE(QDir(tmp.filePath("stick")).removeRecursively());
    const TessuraModel::Result r = model.save();
    EXPECT_EQ(r.kind, TessuraModel::Result::Failed);
    EXPECT_TRUE(r.message.contains("保存できませんでした")) << r.message.toStdString();
    snap.expectSame(model);
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("stick")));
}

// A disk with 500 KB free and a course picture of 518,454 bytes: the save is
// reported as failed, the picture on disk stays as it was, whole, and the area
// keeps what it showed (the header is not painted in).
TEST_F(TessuraTest, AFullDiskIsReportedAndThePictureOnDiskStaysWhole)
{
    const QString path = makePicture(file("course.bmp"), CourseWidth, CourseHeight);
    ASSERT_TRUE(model.open(path).ok());
    chooseBandColours(model);
    model.setLimitStep(27);
    const QByteArray before = bytesOf(path);
    ASSERT_EQ(before.size(), 518454);

    const ChildResult child = runWithFileLimit(500 * 1024, [&](int fd) {
        const QImage shown = model.image();
        const TessuraModel::Result r = model.save();
        report(fd, r.message.toUtf8());
        if (model.image() != shown || model.coursePath() != path)
            return 3;
        return r.kind == TessuraModel::Result::Failed ? 1 : 0;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.code, 1) << "0: reported as saved; 3: the area or path changed";
    const QString message = QString::fromUtf8(child.said);
    EXPECT_TRUE(message.contains("course.bmp")) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("保存できませんでした"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("ディスクがいっぱい"))) << message.toStdString();
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"course.bmp"});
    TessuraModel again;
    EXPECT_TRUE(again.open(path).ok()) << "the picture no longer opens";

    // With room, the same save goes through.
    ASSERT_TRUE(model.save().ok());
    EXPECT_EQ(headerOfFile(path).timeLimit, 135);
}

// ---- the window ----

// While it lives, acts on every modal window that comes up (a chooser or a
// message box), once each, and records the message boxes it answered.
class ModalDriver {
public:
    struct Box {
        QString text, title, informative;
        QMessageBox::StandardButton defaultButton;
        QMessageBox::Icon icon;
    };
    std::function<void(CourseFileChooser*)> onChooser;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    std::vector<Box> boxes;

    ModalDriver()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(5);
    }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == last_)
            return;
        last_ = modal;
        if (auto* chooser = qobject_cast<CourseFileChooser*>(modal)) {
            if (onChooser)
                onChooser(chooser);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.push_back({box->text(), box->windowTitle(), box->informativeText(),
                             box->standardButton(box->defaultButton()), box->icon()});
            QAbstractButton* button = box->button(answer);
            (button ? button : box->buttons().first())->click();
        }
    }
    QTimer timer_;
    QPointer<QWidget> last_;
};

// Opens a picture through the chooser as the user would.
void openThroughChooser(TessuraWindow& w, const QString& path)
{
    ModalDriver driver;
    driver.onChooser = [path](CourseFileChooser* chooser) {
        chooser->openFolder(QFileInfo(path).absolutePath());
        chooser->selectFile(QFileInfo(path).fileName());
        chooser->ok();
    };
    w.openPicture();
}

void click(QWidget* w, Qt::MouseButton button, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// The windows' choosers start in the fixture's folder.
class TessuraWindowTest : public TessuraTest {};

TEST_F(TessuraWindowTest, CaptionMenusAndShortcuts)
{
    TessuraWindow w(tmp.path());
    EXPECT_EQ(w.windowTitle(), "Tessura for Zorvak v2.0");
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    const QList<QAction*> menus = w.menuBar()->actions();
    // The course check's menu comes after the file menu, the view's before help.
    ASSERT_EQ(menus.size(), 4);
    EXPECT_EQ(menus[0]->text(), "ファイル(&F)");
    EXPECT_EQ(menus[1]->text(), "検査(&C)");
    EXPECT_EQ(menus[2]->text(), "表示(&V)");
    EXPECT_EQ(menus[3]->text(), "ヘルプ(&H)");
    const struct {
        QAction* item;
        const char* caption;
        const char* keys;
        QAction* menu;
    } items[] = {
        {w.openAction, "ファイルを開く(&O)", "Ctrl+O", menus[0]},
        {w.saveAction, "ファイルを保存する(&S)", "Ctrl+S", menus[0]},
        {w.takeLegendAction, "コースの設定を読み込む(&L)", "Ctrl+L", menus[0]},
        {w.quitAction, "終了(&Q)", "Ctrl+Q", menus[0]},
        {w.checkAction, "コースを検査(&C)", "Ctrl+K", menus[1]},
        {w.helpAction, "目次(&H)", "Ctrl+H", menus[3]},
        {w.aboutAction, "このソフトについて(&A)", "Ctrl+A", menus[3]},
    };
    for (const auto& i : items) {
        EXPECT_EQ(i.item->text(), QString::fromUtf8(i.caption));
        EXPECT_EQ(i.item->shortcut(), QKeySequence(i.keys)) << i.caption;
        EXPECT_TRUE(i.menu->menu()->actions().contains(i.item)) << i.caption;
        EXPECT_TRUE(i.item->isEnabled());
    }
}

TEST_F(TessuraWindowTest, ControlsWhereTheFormPutsThem)
{
    TessuraWindow w(tmp.path());
    EXPECT_EQ(w.centralWidget()->size(), QSize(598, 360));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.centralWidget()->mapToGlobal(QPoint(0, 0)), QPoint(17, 151));
    const struct {
        QWidget* control;
        QRect where;
        const char* text;
    } layout[] = {
        {w.courseArea, {0, 0, 480, 360}, nullptr},
        {w.panel, {488, 0, 105, 353}, nullptr},
        {w.limitCaption, {8, 16, 89, 25}, "制限時間"},
        {w.limitLabel, {8, 32, 89, 25}, "30秒"},
        {w.limitScrollBar, {8, 56, 89, 17}, nullptr},
        {w.pickedCaption, {8, 80, 89, 25}, "選択色"},
        {w.pickedSwatch, {8, 104, 89, 41}, nullptr},
        {w.roleLabels[0], {8, 152, 89, 25}, "開始色"},
        {w.legendSwatches[0], {8, 176, 89, 41}, nullptr},
        {w.roleLabels[1], {8, 216, 89, 25}, "ゴール色"},
        {w.legendSwatches[1], {8, 240, 89, 41}, nullptr},
        {w.roleLabels[2], {8, 280, 89, 25}, "通路の色"},
        {w.legendSwatches[2], {8, 304, 89, 41}, nullptr},
    };
    for (const auto& c : layout) {
        SCOPED_TRACE(c.control->objectName().toStdString());
        EXPECT_EQ(c.control->geometry(), c.where);
        if (c.text) {
            EXPECT_EQ(static_cast<QLabel*>(c.control)->text(), QString::fromUtf8(c.text));
        }
    }
    // 12 and 14.25 points at 96 pixels an inch, whatever the screen.
    EXPECT_EQ(w.limitCaption->font().pixelSize(), 16);
    EXPECT_EQ(w.roleLabels[0]->font().pixelSize(), 19);
    EXPECT_EQ(w.limitScrollBar->minimum(), 1);
    EXPECT_EQ(w.limitScrollBar->maximum(), 27);
    EXPECT_EQ(w.limitScrollBar->singleStep(), 1);
    EXPECT_EQ(w.limitScrollBar->pageStep(), 3);
    EXPECT_EQ(w.limitScrollBar->value(), 6);
    EXPECT_TRUE(w.limitScrollBar->hasTracking());
    for (ColourSwatch* s : {w.pickedSwatch, w.legendSwatches[0], w.legendSwatches[1], w.legendSwatches[2]})
        EXPECT_EQ(s->colour(), Black);
    // Names a screen reader says for the controls that show no text.
    const struct {
        QWidget* control;
        const char* name;
    } spoken[] = {{w.courseArea, "コース画像"},        {w.limitScrollBar, "制限時間"},
                  {w.pickedSwatch, "選択色"},          {w.legendSwatches[0], "開始色"},
                  {w.legendSwatches[1], "ゴール色"},   {w.legendSwatches[2], "通路の色"}};
    for (const auto& c : spoken)
        EXPECT_EQ(c.control->accessibleName(), QString::fromUtf8(c.name)) << c.name;
}

TEST_F(TessuraWindowTest, ScrollBarStepsShowAndWriteTheirLimit)
{
    TessuraWindow w(tmp.path());
    w.show();
    const QString path = makeBands(file("bands.bmp"));
    openThroughChooser(w, path);
    ASSERT_EQ(w.model().coursePath(), path);
    // Pick with any button on the course area, assign by clicking the labels.
    const struct {
        Qt::MouseButton button;
        QPoint at;
    } picks[] = {{Qt::LeftButton, {10, 10}}, {Qt::RightButton, {200, 50}}, {Qt::MiddleButton, {400, 300}}};
    for (int i = 0; i < 3; ++i) {
        click(w.courseArea, picks[i].button, picks[i].at);
        click(w.roleLabels[size_t(i)], Qt::LeftButton, {40, 12});
    }
    EXPECT_EQ(w.pickedSwatch->colour(), Navy);
    EXPECT_EQ(w.legendSwatches[0]->colour(), Red);
    EXPECT_EQ(w.legendSwatches[1]->colour(), Green);
    EXPECT_EQ(w.legendSwatches[2]->colour(), Navy);
    const struct {
        int value;
        const char* label;
        int seconds;
    } steps[] = {{1, "5秒", 5}, {6, "30秒", 30}, {14, "70秒", 70}, {27, "135秒", 135}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.value);
        w.limitScrollBar->setValue(s.value);
        EXPECT_EQ(w.limitLabel->text(), QString::fromUtf8(s.label));
        w.saveCourse();
        const CourseLegend l = headerOfFile(path);
        EXPECT_EQ(l.timeLimit, s.seconds);
        EXPECT_EQ(l.startColor, Red);
        EXPECT_EQ(l.goalColor, Green);
        EXPECT_EQ(l.pathColor, Navy);
    }
    // The thumb dragged: the label follows every intermediate value.
    w.limitScrollBar->setSliderDown(true);
    w.limitScrollBar->setSliderPosition(9);
    EXPECT_EQ(w.limitLabel->text(), "45秒");
    w.limitScrollBar->setSliderDown(false);
}

// A swatch takes a click as the caption above it does: the left button pressed
// and let go on it. Other buttons and a press that leaves the swatch do nothing.
TEST_F(TessuraWindowTest, AClickOnALegendSwatchAssignsThePickedColourAsItsCaptionDoes)
{
    TessuraWindow w(tmp.path());
    w.show();
    openThroughChooser(w, makeBands(file("bands.bmp")));
    const auto send = [](QWidget* target, QEvent::Type type, Qt::MouseButton button, QPoint at) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    };
    const struct {
        const char* name;
        Qt::MouseButton button;
        QEvent::Type press;
        QPoint releasedAt; // on the 89 x 41 swatch, or off it
        bool assigns;
    } cases[] = {
        {"a left click", Qt::LeftButton, QEvent::MouseButtonPress, {44, 20}, true},
        {"the second press of a double click", Qt::LeftButton, QEvent::MouseButtonDblClick, {44, 20}, true},
        {"a click at the swatch's corner", Qt::LeftButton, QEvent::MouseButtonPress, {88, 40}, true},
        {"a right click", Qt::RightButton, QEvent::MouseButtonPress, {44, 20}, false},
        {"a middle click", Qt::MiddleButton, QEvent::MouseButtonPress, {44, 20}, false},
        {"let go below the swatch", Qt::LeftButton, QEvent::MouseButtonPress, {44, 60}, false},
        {"let go beside the swatch", Qt::LeftButton, QEvent::MouseButtonPress, {-3, 20}, false},
    };
    // The bands: red, green and navy, 160 pixels wide each.
    const auto pickBand = [&](int band) { click(w.courseArea, Qt::LeftButton, {80 + 160 * band, 100}); };
    const std::array<Colour, 3> bands{Red, Green, Navy};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int role = 0; role < 3; ++role) {
            // The role holds another band's colour (given by its caption), then
            // its own band is picked and its swatch clicked.
            const int other = (role + 1) % 3;
            pickBand(other);
            click(w.roleLabels[size_t(role)], Qt::LeftButton, {40, 12});
            pickBand(role);
            ColourSwatch* swatch = w.legendSwatches[size_t(role)];
            send(swatch, c.press, c.button, {44, 20});
            send(swatch, QEvent::MouseButtonRelease, c.button, c.releasedAt);
            EXPECT_EQ(swatch->colour(), bands[size_t(c.assigns ? role : other)]) << role;
            EXPECT_EQ(w.model().legend(role), swatch->colour());
        }
    }
    // The picked colour's own swatch assigns nothing.
    pickBand(0);
    click(w.pickedSwatch, Qt::LeftButton, {44, 20});
    EXPECT_EQ(w.model().legend(StartRole), Green);
    EXPECT_EQ(w.model().legend(GoalRole), Navy);
    EXPECT_EQ(w.model().legend(PathRole), Red);
}

// The chooser opens where the user last chose a picture (a picture that could
// not be read as well), not in the program's folder again; when that folder
// has gone, in the nearest folder above it.
TEST_F(TessuraWindowTest, TheChooserOpensInTheFolderOfTheLastPictureChosen)
{
    ASSERT_TRUE(QDir(tmp.path()).mkpath("courses/spiral"));
    ASSERT_TRUE(QDir(tmp.path()).mkpath("elsewhere"));
    const QString spiral = file("courses/spiral"), elsewhere = file("elsewhere");
    makeBands(spiral + "/a.bmp");
    writeBytes(elsewhere + "/broken.bmp", "BM broken");
    TessuraWindow w(tmp.path());
    w.show();
    // Each showing: where it started, then what the user does in it.
    const auto open = [&](std::function<void(CourseFileChooser*)> act) {
        QString startedIn;
        ModalDriver driver;
        driver.onChooser = [&](CourseFileChooser* chooser) {
            startedIn = chooser->folder();
            act(chooser);
        };
        w.openPicture();
        return startedIn;
    };
    const auto choose = [](const QString& folder, const QString& name) {
        return [folder, name](CourseFileChooser* chooser) {
            chooser->openFolder(folder);
            chooser->selectFile(name);
            chooser->ok();
        };
    };
    const auto wander = [&](CourseFileChooser* chooser) {
        chooser->openFolder(elsewhere);
        chooser->cancelButton->click();
    };
    EXPECT_EQ(open(choose(spiral, "a.bmp")), tmp.path()) << "before any picture: the start folder given";
    EXPECT_EQ(w.model().coursePath(), spiral + "/a.bmp");
    EXPECT_EQ(open(wander), spiral) << "beside the picture opened";
    EXPECT_EQ(open(choose(elsewhere, "broken.bmp")), spiral) << "a folder only looked into is not kept";
    EXPECT_EQ(open([](CourseFileChooser* chooser) { chooser->cancelButton->click(); }), elsewhere)
        << "beside the picture chosen, though it could not be read";
    ASSERT_TRUE(QDir(elsewhere).removeRecursively());
    EXPECT_EQ(open(choose(spiral, "a.bmp")), tmp.path()) << "its folder gone: the one above it";
    EXPECT_EQ(open([](CourseFileChooser* chooser) { chooser->cancelButton->click(); }), spiral);
}

// Where the chooser starts before any picture was chosen: a copy that is not
// installed starts beside itself (its courses travel with it); an installed
// copy, whose folder holds no pictures, in the user's pictures folder, or at
// home when there is none.
TEST_F(TessuraTest, TheFirstChooserStartsBesideACopyOrInTheUsersPicturesWhenInstalled)
{
    // A home of our own, without a user-dirs file: its pictures folder is ~/Pictures.
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(file("home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(file("home/.config")));
    ASSERT_TRUE(QDir(tmp.path()).mkpath("home/.config"));
    for (const char* folder : {"build/bin", "usr/games", "usr/share/zorvak"})
        ASSERT_TRUE(QDir(tmp.path()).mkpath(folder));
    writeBytes(file("usr/share/zorvak/installed"), "marker");
    const QString build = file("build/bin"), installed = file("usr/games");
    EXPECT_EQ(firstPictureFolder(build), build);
    EXPECT_EQ(firstPictureFolder(installed), file("home")) << "no pictures folder";
    ASSERT_TRUE(QDir(tmp.path()).mkpath("home/Pictures"));
    EXPECT_EQ(firstPictureFolder(installed), file("home/Pictures"));
    EXPECT_EQ(firstPictureFolder(build), build);
    qputenv("HOME", home);
    if (config.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", config);
}

TEST_F(TessuraWindowTest, CancelledChooserAndUnreadablePictureChangeNothing)
{
    TessuraWindow w(tmp.path());
    w.show();
    const QString path = makeBands(file("bands.bmp"));
    openThroughChooser(w, path);
    ASSERT_EQ(w.model().coursePath(), path);
    const QImage before = w.model().image().copy();
    {
        ModalDriver driver;
        driver.onChooser = [](CourseFileChooser* chooser) { chooser->cancelButton->click(); };
        w.openPicture();
        EXPECT_TRUE(driver.boxes.empty());
    }
    EXPECT_EQ(w.model().coursePath(), path);

    writeBytes(file("broken.bmp"), "BM broken");
    ModalDriver driver;
    driver.onChooser = [](CourseFileChooser* chooser) {
        chooser->selectFile("broken.bmp");
        chooser->ok();
    };
    w.openPicture();
    ASSERT_EQ(driver.boxes.size(), 1u);
    EXPECT_EQ(driver.boxes[0].title, "Tessura for Zorvak v2.0");
    EXPECT_TRUE(driver.boxes[0].text.contains("broken.bmp"));
    EXPECT_EQ(w.model().coursePath(), path);
    EXPECT_TRUE(w.model().image() == before);
}

TEST_F(TessuraWindowTest, QuitAsksAndNoKeepsTheProgramRunning)
{
    TessuraWindow w(tmp.path());
    w.show();
    w.limitScrollBar->setValue(20);
    {
        ModalDriver driver;
        driver.answer = QMessageBox::No;
        w.quit();
        w.close(); // the close box
        ASSERT_EQ(driver.boxes.size(), 2u);
        for (const auto& box : driver.boxes) {
            EXPECT_EQ(box.text, "終了してもいいですか?");
            EXPECT_EQ(box.defaultButton, QMessageBox::No);
            EXPECT_EQ(box.title, "Tessura for Zorvak v2.0");
            EXPECT_EQ(box.icon, QMessageBox::NoIcon);
        }
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.limitLabel->text(), "100秒");
    }
    // Yes from the menu closes at once, without asking a second time.
    ModalDriver driver;
    driver.answer = QMessageBox::Yes;
    w.quit();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(driver.boxes.size(), 1u);
}

TEST_F(TessuraWindowTest, TheEndOfTheDesktopSessionAsksTheQuitQuestion)
{
    TessuraWindow w;
    w.show();
    {
        ModalDriver driver;
        driver.answer = QMessageBox::No;
        EXPECT_FALSE(w.allowSessionEnd());
        ASSERT_EQ(driver.boxes.size(), 1u);
        EXPECT_EQ(driver.boxes[0].text, "終了してもいいですか?");
        EXPECT_TRUE(w.isVisible());
    }
    ModalDriver driver;
    driver.answer = QMessageBox::Yes;
    EXPECT_TRUE(w.allowSessionEnd());
    // Once agreed, the close that follows asks nothing more.
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(driver.boxes.size(), 1u);
}

// A course of three colours on a wall: start on the left, a corridor, goal on
// the right; with `cut`, a wall one pixel thick across the corridor.
constexpr Colour CourseWall = rgb(90, 60, 30);
constexpr Colour CourseStart = rgb(0, 0, 255);
constexpr Colour CourseGoal = rgb(255, 255, 0);
constexpr Colour CoursePath = rgb(200, 30, 30);

QString makeCorridor(const QString& path, bool cut)
{
    QImage img(CourseWidth, CourseHeight, QImage::Format_RGB32);
    img.fill(toQRgb(CourseWall));
    auto box = [&](int x1, int y1, int x2, int y2, Colour c) { paintBox(img, x1, y1, x2, y2, c); };
    box(20, 150, 49, 210, CourseStart);
    box(50, 170, 399, 190, CoursePath);
    box(400, 150, 449, 210, CourseGoal);
    if (cut)
        box(200, 0, 200, 359, CourseWall);
    EXPECT_TRUE(img.save(path, "BMP"));
    return path;
}

// Where the corridor course shows its start, goal and path colours, in the
// order of the roles.
const QPoint corridorPicks[] = {{30, 180}, {420, 180}, {100, 180}};

// Picks and assigns start, goal and path from the corridor course.
void assignCorridorColours(TessuraModel& model)
{
    for (int role = 0; role < 3; ++role) {
        model.pick(corridorPicks[role].x(), corridorPicks[role].y());
        model.assign(role);
    }
}

// The same with clicks on the window.
void assignCorridorColours(TessuraWindow& w)
{
    for (int i = 0; i < 3; ++i) {
        click(w.courseArea, Qt::LeftButton, corridorPicks[i]);
        click(w.roleLabels[size_t(i)], Qt::LeftButton, {40, 12});
    }
}

// Pixels where what the course area shows differs from the picture: what the
// check draws over it.
int drawnOver(const TessuraWindow& w)
{
    const QImage shown = w.courseArea->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage& picture = w.model().image();
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            n += (shown.pixel(x, y) & 0xFFFFFF) != (picture.pixel(x, y) & 0xFFFFFF);
    return n;
}

TEST_F(TessuraTest, CheckUsesTheColoursAndLimitASaveWouldWrite)
{
    ASSERT_TRUE(model.open(makeCorridor(file("c.bmp"), false)).ok());
    // Nothing assigned: three faults, all black, and the limit reads as 135 s.
    CourseCheck c = checkTessuraCourse(model);
    EXPECT_EQ(c.faults.size(), 3u);
    for (const CourseFault& f : c.faults)
        EXPECT_EQ(f.kind, CourseFault::NotAssigned);
    EXPECT_EQ(c.legend.timeLimit, 135);
    EXPECT_FALSE(c.reachable);

    assignCorridorColours(model);
    model.setLimitStep(2);
    c = checkTessuraCourse(model);
    EXPECT_TRUE(c.faults.empty());
    EXPECT_TRUE(c.reachable);
    EXPECT_EQ(c.route, 351);
    EXPECT_EQ(c.legend.timeLimit, 10);
    EXPECT_EQ(c.legend.startColor, CourseStart);

    // The same colour for goal and path: the digits read back otherwise, and
    // the check counts the limit the game will read (the start now touches the
    // "goal", so the clear takes one tick).
    model.pick(100, 180);
    model.assign(1);
    model.setLimitStep(2); // digits 0 0 1: the goal colour reads as the path's, 2
    EXPECT_EQ(savedLegend(model).timeLimit, 15);
    c = checkTessuraCourse(model);
    EXPECT_EQ(c.legend.timeLimit, 15);
    EXPECT_EQ(c.chosenLimit, 10);
    EXPECT_FALSE(c.isCourse());
    EXPECT_TRUE(courseCheckReport(c).contains("制限時間: 15 秒 ※選んだのは 10 秒ですが、"
                                              "同じ色の役目があるためゲームは 15 秒と読みます"))
        << courseCheckReport(c).toStdString();
    // With three colours the header holds the limit chosen, and nothing is remarked.
    model.pick(420, 180);
    model.assign(1);
    EXPECT_FALSE(courseCheckReport(checkTessuraCourse(model)).contains("※"));
}

TEST_F(TessuraWindowTest, CheckReportsAndDrawsOverThePictureUntilTheNextClick)
{
    TessuraWindow w(tmp.path());
    w.show();
    const QString path = makeCorridor(file("corridor.bmp"), false);
    openThroughChooser(w, path);
    assignCorridorColours(w);
    const QImage before = w.model().image().copy();
    {
        ModalDriver driver;
        w.checkCourse();
        ASSERT_EQ(driver.boxes.size(), 1u);
        EXPECT_EQ(driver.boxes[0].title, "Tessura for Zorvak v2.0");
        EXPECT_EQ(driver.boxes[0].text, "コースの検査結果");
        for (const char* line : {"到達: スタートからゴールまで行けます。", "いちばん狭い所: 21 ピクセル",
                                 "最短経路: 351 ピクセル", "判定: 余裕あり", "コース作りの問題: なし"})
            EXPECT_TRUE(driver.boxes[0].informative.contains(QString::fromUtf8(line))) << line;
    }
    // The route is drawn over the picture, never into it.
    ASSERT_TRUE(w.courseArea->overlay()->isShown());
    EXPECT_GT(drawnOver(w), 300);
    EXPECT_TRUE(w.model().image() == before);

    // A save while it shows writes the picture without it.
    w.saveCourse();
    const QImage saved(path);
    for (int x = 50; x < 400; x += 7)
        EXPECT_EQ(fromQRgb(saved.pixel(x, 180)), CoursePath) << x;
    for (int x = 0; x < CourseWidth; x += 3)
        for (int y = 1; y < CourseHeight - 1; y += 3)
            ASSERT_EQ(saved.pixel(x, y), before.pixel(x, y)) << x << "," << y;

    // The next click ends it, and does what a click does.
    click(w.courseArea, Qt::LeftButton, {30, 180});
    EXPECT_FALSE(w.courseArea->overlay()->isShown());
    EXPECT_EQ(drawnOver(w), 0);
    EXPECT_EQ(w.pickedSwatch->colour(), CourseStart);
}

TEST_F(TessuraWindowTest, CheckOfACutCourseShowsWhatTheStartReachesAndAKeyEndsIt)
{
    TessuraWindow w(tmp.path());
    w.show();
    openThroughChooser(w, makeCorridor(file("cut.bmp"), true));
    assignCorridorColours(w);
    {
        ModalDriver driver;
        w.checkCourse();
        ASSERT_EQ(driver.boxes.size(), 1u);
        EXPECT_TRUE(driver.boxes[0].informative.contains("ゴールに届きません"));
        EXPECT_TRUE(driver.boxes[0].informative.contains("判定: クリア不可能"));
        EXPECT_EQ(driver.boxes[0].icon, QMessageBox::Warning);
    }
    ASSERT_TRUE(w.courseArea->overlay()->isShown());
    const QImage shown = w.courseArea->grab().toImage();
    // Tinted before the cut, as it is beyond it.
    EXPECT_NE(fromQRgb(shown.pixel(150, 180)), CoursePath);
    EXPECT_EQ(fromQRgb(shown.pixel(300, 180)), CoursePath);
    EXPECT_EQ(fromQRgb(shown.pixel(420, 180)), CourseGoal);

    QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(w.limitScrollBar, &key);
    EXPECT_FALSE(w.courseArea->overlay()->isShown());
    EXPECT_EQ(fromQRgb(w.courseArea->grab().toImage().pixel(150, 180)), CoursePath);
}

TEST_F(TessuraWindowTest, SavingACourseThatCannotBeClearedAsksAndNoKeepsTheFile)
{
    TessuraWindow w(tmp.path());
    w.show();
    {
        ModalDriver driver; // no file open: a save does nothing and asks nothing
        w.saveCourse();
        EXPECT_TRUE(driver.boxes.empty());
    }
    const QString path = makeCorridor(file("cut.bmp"), true);
    const QByteArray original = bytesOf(path);
    openThroughChooser(w, path);
    assignCorridorColours(w);
    const QImage before = w.model().image().copy();
    {
        ModalDriver driver;
        driver.answer = QMessageBox::No;
        w.saveCourse();
        ASSERT_EQ(driver.boxes.size(), 1u);
        EXPECT_EQ(driver.boxes[0].text, "このコースはスタートからゴールまで行けません。\nこのまま保存しますか?");
        EXPECT_EQ(driver.boxes[0].defaultButton, QMessageBox::No);
        EXPECT_EQ(driver.boxes[0].title, "Tessura for Zorvak v2.0");
    }
    EXPECT_EQ(bytesOf(path), original);
    EXPECT_TRUE(w.model().image() == before); // the header is not painted either
    {
        ModalDriver driver;
        driver.answer = QMessageBox::Yes;
        w.saveCourse();
        EXPECT_EQ(driver.boxes.size(), 1u);
    }
    EXPECT_NE(bytesOf(path), original);
    EXPECT_EQ(headerOfFile(path).goalColor, CourseGoal);

    // A course that can be cleared saves as ever, without a question.
    const QString open = makeCorridor(file("open.bmp"), false);
    openThroughChooser(w, open);
    ModalDriver driver;
    w.saveCourse();
    EXPECT_TRUE(driver.boxes.empty());
    EXPECT_EQ(headerOfFile(open).startColor, CourseStart);
}


// ---- a course's own legend ----

TEST_F(TessuraTest, AReopenedCourseOffersItsLegendAndOpeningTakesNothing)
{
    const QString path = makeCorridor(file("c.bmp"), false);
    ASSERT_TRUE(model.open(path).ok());
    EXPECT_FALSE(model.pictureLegend()); // a plain picture: its corners are all wall
    EXPECT_FALSE(model.takePictureLegend());
    assignCorridorColours(model);
    model.setLimitStep(4);
    ASSERT_TRUE(model.save().ok());
    ASSERT_TRUE(model.pictureLegend()); // as saved
    EXPECT_EQ(model.pictureLegend()->timeLimit, 20);

    // As after a restart: black swatches, 30 s; opening keeps them.
    TessuraModel again;
    ASSERT_TRUE(again.open(path).ok());
    EXPECT_EQ(again.limitStep(), 6);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(again.legend(i), Black);
    ASSERT_TRUE(again.pictureLegend());
    EXPECT_TRUE(sameLegend(*again.pictureLegend(), CourseLegend{CourseStart, CourseGoal, CoursePath, 20}));

    ASSERT_TRUE(again.takePictureLegend());
    EXPECT_EQ(again.legend(StartRole), CourseStart);
    EXPECT_EQ(again.legend(GoalRole), CourseGoal);
    EXPECT_EQ(again.legend(PathRole), CoursePath);
    EXPECT_EQ(again.limitStep(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(again.assigned(i));
    const QByteArray saved = bytesOf(path);
    ASSERT_TRUE(again.save().ok());
    EXPECT_EQ(bytesOf(path), saved); // the same header, the same picture

    // Another picture opened after it keeps the panel, and offers nothing of its own.
    ASSERT_TRUE(again.open(makeBands(file("bands.bmp"))).ok());
    EXPECT_FALSE(again.pictureLegend());
    EXPECT_EQ(again.limitStep(), 4);
    EXPECT_EQ(again.legend(GoalRole), CourseGoal);
}

// Saves the corridor course with its colours and 20 s from a window of its own.
void saveCorridorCourse(const QString& path)
{
    TessuraWindow first(QFileInfo(path).absolutePath());
    first.show();
    openThroughChooser(first, path);
    assignCorridorColours(first);
    first.limitScrollBar->setValue(4);
    ModalDriver driver;
    first.saveCourse();
    ASSERT_TRUE(driver.boxes.empty());
}

TEST_F(TessuraWindowTest, SavingOverACoursesOwnLegendAsksAndNoKeepsEveryByte)
{
    const QString path = makeCorridor(file("course.bmp"), false);
    saveCorridorCourse(path);
    const QByteArray saved = bytesOf(path);

    TessuraWindow w(tmp.path());
    w.show();
    openThroughChooser(w, path);
    EXPECT_EQ(w.limitLabel->text(), "30秒"); // opening took nothing
    EXPECT_TRUE(w.noticeLabel->text().contains("Ctrl+L")) << w.noticeLabel->text().toStdString();
    EXPECT_TRUE(w.noticeLabel->text().contains(QStringLiteral("20秒"))) << w.noticeLabel->text().toStdString();
    {
        ModalDriver driver;
        driver.answer = QMessageBox::No;
        w.saveCourse();
        ASSERT_EQ(driver.boxes.size(), 1u);
        const auto& box = driver.boxes[0];
        EXPECT_EQ(box.defaultButton, QMessageBox::No);
        EXPECT_EQ(box.title, "Tessura for Zorvak v2.0");
        // Both legends, old and new, colours and limits.
        for (const QString& part : {legendText({CourseStart, CourseGoal, CoursePath, 20}),
                                    legendText({Black, Black, Black, 135})})
            EXPECT_TRUE(box.text.contains(part)) << box.text.toStdString() << "\nlacks " << part.toStdString();
    }
    EXPECT_EQ(bytesOf(path), saved);
    EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty()); // nothing was saved

    // Ctrl+L, then a save: the same header back, and no question.
    w.takeLegendAction->trigger();
    EXPECT_EQ(w.limitLabel->text(), "20秒");
    EXPECT_EQ(w.limitScrollBar->value(), 4);
    EXPECT_EQ(w.legendSwatches[GoalRole]->colour(), CourseGoal);
    EXPECT_TRUE(w.noticeLabel->text().isEmpty());
    {
        ModalDriver driver;
        w.saveCourse();
        EXPECT_TRUE(driver.boxes.empty());
    }
    EXPECT_EQ(bytesOf(path), saved);
    EXPECT_EQ(w.statusBar()->currentMessage(), QStringLiteral("保存しました: course.bmp"));

    // The legend taken is the maker's: changing it asks nothing more.
    w.limitScrollBar->setValue(9);
    EXPECT_FALSE(w.noticeLabel->text().isEmpty()); // the picture still holds 20 s
    {
        ModalDriver driver;
        w.saveCourse();
        EXPECT_TRUE(driver.boxes.empty());
    }
    EXPECT_EQ(headerOfFile(path).timeLimit, 45);
    EXPECT_TRUE(w.noticeLabel->text().isEmpty());

    // Opened again, its legend is the picture's once more: a change is written
    // once agreed to.
    openThroughChooser(w, path);
    w.limitScrollBar->setValue(10);
    ModalDriver driver;
    driver.answer = QMessageBox::Yes;
    w.saveCourse();
    EXPECT_EQ(driver.boxes.size(), 1u);
    EXPECT_EQ(headerOfFile(path).timeLimit, 50);
}

TEST_F(TessuraWindowTest, TheCheckDrawsLinesThatStandOutOnAnyColours)
{
    // The route over a path of white, black, magenta (the colour a route was
    // once drawn in) and mid grey, into a magenta goal.
    for (const Colour path : {rgb(255, 255, 255), rgb(0, 0, 0), rgb(255, 0, 255), rgb(128, 128, 128)}) {
        SCOPED_TRACE(path);
        QImage img(CourseWidth, CourseHeight, QImage::Format_RGB32);
        img.fill(toQRgb(CourseWall));
        paintBox(img, 20, 150, 49, 210, CourseStart);
        paintBox(img, 50, 170, 399, 190, path);
        paintBox(img, 400, 150, 449, 210, path == rgb(255, 0, 255) ? CourseGoal : rgb(255, 0, 255));
        const QString file = tmp.filePath(QStringLiteral("colours%1.bmp").arg(path));
        ASSERT_TRUE(img.save(file, "BMP"));
        TessuraWindow w(tmp.path());
        w.show();
        openThroughChooser(w, file);
        assignCorridorColours(w);
        {
            ModalDriver driver;
            w.checkCourse();
        }
        ASSERT_TRUE(w.courseArea->overlay()->isShown());
        // Along the path, pixels drawn far lighter and far darker than what
        // they cover: one of the two shows whatever the colour.
        const QImage shown = w.courseArea->grab().toImage();
        int lighter = 0, darker = 0;
        for (int y = 170; y <= 190; ++y)
            for (int x = 100; x < 300; ++x) {
                const int drawn = shown.pixelColor(x, y).lightness(), under = img.pixelColor(x, y).lightness();
                lighter += drawn - under > 100;
                darker += under - drawn > 100;
            }
        EXPECT_GT(std::max(lighter, darker), 150) << lighter << " lighter, " << darker << " darker";
    }
}

TEST_F(TessuraWindowTest, TheCheckOfACutCourseMarksTheThinnestWall)
{
    TessuraWindow w(tmp.path());
    w.show();
    openThroughChooser(w, makeCorridor(file("cut.bmp"), true));
    assignCorridorColours(w);
    ModalDriver driver;
    w.checkCourse();
    ASSERT_EQ(driver.boxes.size(), 1u);
    EXPECT_TRUE(driver.boxes[0].informative.contains(QStringLiteral("いちばん薄い壁: 厚さ 1 ピクセル (x 200, y ")))
        << driver.boxes[0].informative.toStdString();
    // The mark: a light line in a dark outline across the wall at x = 200.
    const QImage shown = w.courseArea->grab().toImage();
    int light = 0;
    for (int y = 165; y <= 195; ++y)
        light += shown.pixelColor(200, y).lightness() > 230;
    EXPECT_GT(light, 0);
}

// Run by ScaledScreens (test_zoom.cpp) in a child process at desktop scales 1,
// 1.5 and 2: the colour picked is the one drawn on the last device pixel under
// the pointer, at every zoom, and the form grows by whole factors.
TEST_F(TessuraWindowTest, ScaledScreenPicksThePixelDrawnUnderThePointerAtEveryZoom)
{
    const QByteArray scaleText = qgetenv("ZORVAK_SCALED_CHILD");
    if (scaleText.isEmpty())
        GTEST_SKIP() << "run by ScaledScreens in a child process";
    const qreal scale = scaleText.toDouble();
    // A blue band x 35..64 on white.
    const QString path = file("band.bmp");
    QImage img(480, 360, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = 100; y < 200; ++y)
        for (int x = 35; x < 65; ++x)
            img.setPixel(x, y, qRgb(0, 0, 255));
    ASSERT_TRUE(img.save(path, "BMP"));
    TessuraWindow w(tmp.path());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    openThroughChooser(w, path);
    ASSERT_EQ(w.model().coursePath(), path);
    const auto lastDevicePixel = [](int pixel, qreal perPixel) {
        return int(std::ceil((pixel + 1) * perPixel - 0.5)) - 1;
    };
    for (int wanted = 1; wanted <= 3; ++wanted) {
        SCOPED_TRACE(wanted);
        w.zoomActions[size_t(wanted - 1)]->trigger();
        // 3840 x 2160 device pixels: at desktop scale 2 zoom 3 does not fit.
        const int zoom = w.zoomInEffect();
        EXPECT_EQ(zoom, scale == 2 && wanted == 3 ? 2 : wanted);
        EXPECT_TRUE(w.zoomActions[size_t(zoom - 1)]->isChecked());
        EXPECT_EQ(w.courseArea->size(), QSize(480, 360) * zoom);
        EXPECT_EQ(w.panel->geometry(), QRect(488 * zoom, 0, 105 * zoom, 353 * zoom));
        EXPECT_EQ(w.limitLabel->font().pixelSize(), 19 * zoom);
        EXPECT_TRUE(w.screen()->availableGeometry().contains(w.frameGeometry()));
        const qreal perPixel = scale * zoom;
        // The last device pixels of the band's last pixel and of the white one left of it.
        for (const auto& [x, colour] : {std::pair{64, rgb(0, 0, 255)}, std::pair{34, White}}) {
            const QPointF at(lastDevicePixel(x, perPixel) / scale, lastDevicePixel(150, perPixel) / scale);
            const QPointF scene = at + QPointF(w.courseArea->mapTo(&w, QPoint(0, 0)));
            for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent e(type, scene, scene, QPointF(w.mapToGlobal(QPoint(0, 0))) + scene, Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(w.windowHandle(), &e);
            }
            EXPECT_EQ(w.pickedSwatch->colour(), colour) << x;
            const QImage shown = w.courseArea->grab().toImage();
            EXPECT_EQ(shown.pixelColor(lastDevicePixel(x, perPixel), lastDevicePixel(150, perPixel)),
                      toQColor(colour)) << x;
        }
    }
}

} // namespace
