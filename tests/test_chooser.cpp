// The course file chooser and the help viewer.
#include "course_file_chooser.h"
#include "helpviewer.h"
#include "look.h"
#include "paths.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>
#include <vector>

namespace {

// Creates or truncates the file and writes two bytes. An ASSERT inside a void helper returns only
// from the helper, so a failed open is reported but the calling test goes on.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("BM");
}

// Press and release are both delivered synchronously through sendEvent, so the widget has handled
// the key before this returns and the caller can check its state at once.
void sendKey(QWidget* to, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(to, &release);
}

// A real double click on a list row: press, release, double click, release.
void doubleClickRow(QListWidget* list, int row)
{
    // Item views take mouse input on their viewport, so the events go there and not to the list
    // itself.
    QWidget* viewport = list->viewport();
    // The centre of the row's rectangle, in viewport coordinates; row must name an existing item
    // of the list.
    const QPointF at = list->visualItemRect(list->item(row)).center();
    const QPointF global = viewport->mapToGlobal(at);
    // A release reports no buttons held because the left button has just been let go, while the
    // press and the double click report it held.
    const auto send = [&](QEvent::Type type) {
        QMouseEvent e(type, at, global, Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    };
    // The order follows what a real double click delivers: a double-click event on its own, with
    // no press and release before it, would not be a real click.
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    send(QEvent::MouseButtonDblClick);
    send(QEvent::MouseButtonRelease);
}

// Gives -1 when the path is not in the folder list (QStringList::indexOf), narrowed from qsizetype
// to int.
int rowOf(const CourseFileChooser& dialog, const QString& path)
{
    return int(dialog.folderPaths().indexOf(path));
}

// A folder tree made in code:
//   pics/ a.bmp B.BMP zz.Bmp c.png notes.txt, x.bmp/ (a folder), sub/d.bmp, empty/, gone/
class ChooserTest : public ::testing::Test {
protected:
    // x.bmp is a folder carrying a picture extension, c.png and notes.txt carry other extensions,
    // and sub holds one picture, so the listings below show what is left out. An ASSERT here ends
    // the test before its body runs.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // cleanPath normalises the path, because the expectations below compare it as text with
        // dialog.folder().
        pics = QDir::cleanPath(tmp.path() + "/pics");
        QDir root(tmp.path());
        for (const char* d : {"pics", "pics/sub", "pics/empty", "pics/gone", "pics/x.bmp"})
            ASSERT_TRUE(root.mkpath(d));
        for (const char* f : {"a.bmp", "B.BMP", "zz.Bmp", "c.png", "notes.txt", "sub/d.bmp"})
            touch(pics + "/" + f);
    }

    // QTemporaryDir removes the tree with its contents when the fixture is destroyed.
    QTemporaryDir tmp;
    QString pics;
};

// The expected order a.bmp, B.BMP, zz.Bmp ignores letter case: sorted by plain character codes,
// "B.BMP" would come before "a.bmp".
TEST_F(ChooserTest, ListsPicturesOfTheStartFolderWhateverTheirLetterCase)
{
    CourseFileChooser dialog(nullptr, pics);
    EXPECT_EQ(dialog.folder(), pics);
    EXPECT_EQ(dialog.fileNames(), (QStringList{"a.bmp", "B.BMP", "zz.Bmp"}));
    EXPECT_TRUE(dialog.message().isEmpty());

    // folderList: the ancestors from the drive's root down to pics, then its subfolders.
    const QStringList folders = dialog.folderPaths();
    // The open folder must have a row before it can be used as an index below.
    ASSERT_GE(dialog.openFolderRow(), 0);
    EXPECT_EQ(folders.first(), dialog.drive());
    EXPECT_EQ(folders[dialog.openFolderRow()], pics);
    EXPECT_EQ(dialog.folderList->currentRow(), dialog.openFolderRow());
    // The subfolders follow in name order, and x.bmp is among them because it is a folder.
    EXPECT_EQ(folders.mid(dialog.openFolderRow() + 1),
              (QStringList{pics + "/empty", pics + "/gone", pics + "/sub", pics + "/x.bmp"}));
    // Starts at 1 because row 0 is the drive root, whose parent is not in the list.
    for (int i = 1; i <= dialog.openFolderRow(); ++i) // each ancestor holds the next
        EXPECT_EQ(QFileInfo(folders[i]).absolutePath(), folders[i - 1]) << i;
}

TEST_F(ChooserTest, ResultsOfEachWayToClose)
{
    enum class Way { OkButton, Enter, DoubleClick, CancelButton, Esc, CloseBox };
    struct Case {
        const char* name;
        Way way;
        bool selected;
        bool closes;
        bool chosen; // closed with the path of the file
    };
    // Only OK and Enter without a selected file leave the dialog open. Every other way closes it,
    // and only those with a file selected through OK, Enter or a double click return a path.
    const Case cases[] = {
        {"OK with a file", Way::OkButton, true, true, true},
        {"Enter with a file", Way::Enter, true, true, true},
        {"double click on a file", Way::DoubleClick, true, true, true},
        {"OK without a file", Way::OkButton, false, false, false},
        {"Enter without a file", Way::Enter, false, false, false},
        {"Cancel with a file", Way::CancelButton, true, true, false},
        {"Cancel without a file", Way::CancelButton, false, true, false},
        {"Esc with a file", Way::Esc, true, true, false},
        {"Esc without a file", Way::Esc, false, true, false},
        {"close box with a file", Way::CloseBox, true, true, false},
        {"close box without a file", Way::CloseBox, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own dialog, so one case's selection or closing cannot carry into
        // the next.
        CourseFileChooser dialog(nullptr, pics);
        dialog.show();
        if (c.selected) {
            // B.BMP is row 1 of the sorted file list, which is the row the double-click case hits.
            ASSERT_TRUE(dialog.selectFile("B.BMP"));
        } else {
            // Clearing the current item leaves Enter and OK with no file to act on.
            dialog.fileList->setCurrentItem(nullptr); // no file selected, none marked
        }
        switch (c.way) {
        case Way::OkButton: dialog.okButton->click(); break;
        case Way::Enter: sendKey(dialog.fileList, Qt::Key_Return); break;
        case Way::DoubleClick: doubleClickRow(dialog.fileList, 1); break;
        case Way::CancelButton: dialog.cancelButton->click(); break;
        case Way::Esc: sendKey(dialog.fileList, Qt::Key_Escape); break;
        // close() goes through the same close event as the title-bar close box.
        case Way::CloseBox: dialog.close(); break;
        }
        EXPECT_EQ(dialog.isVisible(), !c.closes);
        if (!c.closes) {
            EXPECT_EQ(dialog.chosenPath(), std::nullopt); // nothing chosen while it stays open
        } else if (c.chosen) {
            EXPECT_EQ(dialog.chosenPath(), pics + "/B.BMP");
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        } else {
            EXPECT_EQ(dialog.chosenPath(), std::nullopt);
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
        }
    }
}

// choose() runs its own modal loop and returns only when the chooser closes, so the test acts from
// a timer that fires inside that loop.
TEST_F(ChooserTest, ChooseRunsAFreshChooserModallyAndReturnsThePathOrNothing)
{
    const struct {
        const char* name;
        int key;           // pressed in the file list once the chooser is up
        const char* file;  // selected first; nullptr for none
        std::optional<QString> chosen;
    } cases[] = {
        {"Enter on a file", Qt::Key_Return, "zz.Bmp", QStringLiteral("%1/zz.Bmp")},
        {"Esc with a file selected", Qt::Key_Escape, "zz.Bmp", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString startedIn;
        QTimer driver;
        // Ticks that arrive before the chooser is the visible modal window do nothing, and the
        // next tick tries again.
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* chooser = qobject_cast<CourseFileChooser*>(QApplication::activeModalWidget());
            if (!chooser || !chooser->isVisible())
                return;
            // Stopped before acting, so a later tick cannot send a second key while the chooser is
            // still closing.
            driver.stop();
            startedIn = chooser->folder();
            if (c.file)
                chooser->selectFile(c.file);
            sendKey(chooser->fileList, c.key);
        });
        driver.start(5);
        // Blocks here until the timer's key closes the chooser.
        const std::optional<QString> chosen = CourseFileChooser::choose(nullptr, pics);
        EXPECT_EQ(startedIn, pics);
        // For the Enter case, "%1/zz.Bmp" filled with pics gives pics + "/zz.Bmp".
        EXPECT_EQ(chosen, c.chosen ? std::optional<QString>(c.chosen->arg(pics)) : std::nullopt);
    }
}

TEST_F(ChooserTest, TheFirstArrowOrEnterActsOnTheFileMarkedAsCurrent)
{
    struct Case {
        const char* name;
        std::vector<int> keys;
        QString selected; // after the keys; empty when the dialog has closed
        QString chosen;   // the file chosen when it has
    };
    const std::vector<Case> cases = {
        {"Down selects the first file", {Qt::Key_Down}, "a.bmp", {}},
        {"Up selects the first file", {Qt::Key_Up}, "a.bmp", {}},
        {"two Downs select the second", {Qt::Key_Down, Qt::Key_Down}, "B.BMP", {}},
        {"Enter chooses the first file", {Qt::Key_Return}, {}, "a.bmp"},
        {"Down, Down, Enter chooses the second", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, {}, "B.BMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CourseFileChooser dialog(nullptr, pics);
        dialog.show();
        // The list, once it has the focus, marks its first file as current
        // while none is selected yet.
        QFocusEvent focus(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(dialog.fileList, &focus);
        // This is the precondition for the cases: row 0 is current but unselected, so the first
        // Down selects row 0 instead of moving on to row 1, and a lone Enter chooses a.bmp.
        ASSERT_EQ(dialog.fileList->currentRow(), 0);
        ASSERT_TRUE(dialog.fileList->selectedItems().isEmpty());
        for (int key : c.keys)
            sendKey(dialog.fileList, key);
        if (c.chosen.isEmpty()) {
            EXPECT_TRUE(dialog.isVisible());
            ASSERT_EQ(dialog.fileList->selectedItems().size(), 1);
            EXPECT_EQ(dialog.fileList->selectedItems().first()->text(), c.selected);
        } else {
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.chosenPath(), pics + "/" + c.chosen);
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
    }
}

TEST_F(ChooserTest, DeeperFolderOpenedByDoubleClickJoinsOneSeparator)
{
    CourseFileChooser dialog(nullptr, pics);
    dialog.show();
    // The folder list holds full paths, and the row is found by its exact text pics + "/sub".
    doubleClickRow(dialog.folderList, rowOf(dialog, pics + "/sub"));
    // Compared as exact text, so a doubled separator in the opened path would fail here.
    EXPECT_EQ(dialog.folder(), pics + "/sub");
    EXPECT_EQ(dialog.fileNames(), QStringList{"d.bmp"});
    // The last row is sub itself because it has no subfolders.
    EXPECT_EQ(dialog.folderPaths().last(), pics + "/sub"); // no subfolders below
    // d.bmp is row 0 of the file list of the newly opened folder.
    doubleClickRow(dialog.fileList, 0);
    EXPECT_EQ(dialog.chosenPath(), pics + "/sub/d.bmp");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(ChooserTest, AncestorOpensOnDoubleClick)
{
    CourseFileChooser dialog(nullptr, pics);
    dialog.show();
    // Opened in code, so that pics is now an ancestor row above sub.
    dialog.openFolder(pics + "/sub");
    doubleClickRow(dialog.folderList, rowOf(dialog, pics));
    EXPECT_EQ(dialog.folder(), pics);
    // Back in pics, the three pictures are listed again.
    EXPECT_EQ(dialog.fileNames().size(), 3);
}

// "/" joined with "a.bmp" gives "/a.bmp", not "//a.bmp", and a trailing separator on the folder is
// not doubled.
TEST(ChooserPath, JoinsFolderAndNameWithExactlyOneSeparator)
{
    const struct {
        const char* folder;
        const char* path;
    } cases[] = {
        {"/", "/a.bmp"},
        {"/home/user/courses", "/home/user/courses/a.bmp"},
        {"/home/user/courses/", "/home/user/courses/a.bmp"},
        {"/mnt/usb", "/mnt/usb/a.bmp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooser::joinPath(c.folder, "a.bmp"), QString(c.path)) << c.folder;
}

// The match is at a name boundary: "/mnt/usbstick" begins with the text "/mnt/usb" but is not
// under it. An empty root holds nothing.
TEST(ChooserPath, UnderMeansTheRootItselfOrInsideIt)
{
    const struct { const char *path, *root; bool under; } cases[] = {
        {"/", "/", true},
        {"/home", "/", true},
        {"/mnt/usb", "/mnt/usb", true},
        {"/mnt/usb/a/b", "/mnt/usb", true},
        {"/mnt/usb/a", "/mnt/usb/", true},
        {"/mnt/usbstick", "/mnt/usb", false}, // a longer name is not inside
        {"/mnt", "/mnt/usb", false},
        {"/home", "/mnt", false},
        {"/home", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooser::isUnder(c.path, c.root), c.under) << c.path << " under " << c.root;
}

// "/mnt/usb/inner/x" lies under "/", "/mnt/usb" and "/mnt/usb/inner", and the longest of the three
// wins.
TEST(ChooserPath, TheDriveOfAPathIsTheLongestRootHoldingIt)
{
    const QStringList roots{"/", "/mnt/usb", "/mnt/usb/inner", "/media/cd"};
    const struct { const char *path, *root; } cases[] = {
        {"/home/user", "/"},
        {"/mnt/usb", "/mnt/usb"},
        {"/mnt/usb/courses", "/mnt/usb"},
        {"/mnt/usb/inner/x", "/mnt/usb/inner"},
        {"/mnt/usbstick", "/"},
        {"/media/cd/a.bmp", "/media/cd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooser::rootOf(c.path, roots, "/"), QString(c.root)) << c.path;
    // The third argument is the fallback, returned when no root holds the path or when there are
    // no roots at all.
    EXPECT_EQ(chooser::rootOf("/home", {"/mnt"}, "/"), "/"); // none holds it
    EXPECT_EQ(chooser::rootOf("/home", {}, "/"), "/");
}

// One entry per level from the drive down to the folder. The root keeps its trailing separator as
// given, and a folder outside the drive is chained from the fallback root.
TEST(ChooserPath, FolderChainRunsFromTheRootDownToTheFolder)
{
    const struct { const char *path, *root; QStringList chain; } cases[] = {
        {"/", "/", {"/"}},
        {"/home/user", "/", {"/", "/home", "/home/user"}},
        {"/mnt/usb", "/mnt/usb", {"/mnt/usb"}},
        {"/mnt/usb/a/b", "/mnt/usb", {"/mnt/usb", "/mnt/usb/a", "/mnt/usb/a/b"}},
        {"/mnt/usb/a", "/mnt/usb/", {"/mnt/usb/", "/mnt/usb/a"}},
        // A folder outside the drive is shown from the file-system root.
        {"/home/a", "/mnt/usb", {"/", "/home", "/home/a"}},
        {"/mnt/usbstick", "/mnt/usb", {"/", "/mnt", "/mnt/usbstick"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooser::folderChain(c.path, c.root, "/"), c.chain) << c.path << " on " << c.root;
}

// The roots come first in their given order, then the volumes sorted and without duplicates; a
// volume already among the roots, such as "/", is not repeated.
TEST(ChooserPath, DrivesAreTheRootsThenTheSortedVolumesEachOnce)
{
    const struct { QStringList roots, volumes, drives; } cases[] = {
        {{"/"}, {}, {"/"}},
        {{"/"}, {"/mnt/usb", "/", "/boot"}, {"/", "/boot", "/mnt/usb"}},
        {{"/"}, {"/media/b", "/media/a", "/media/b"}, {"/", "/media/a", "/media/b"}},
        {{}, {"/z", "/a"}, {"/a", "/z"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooser::mergeRoots(c.roots, c.volumes), c.drives) << c.volumes.join(' ').toStdString();
}

// Runs on the real file system, where /tmp is expected to exist.
TEST_F(ChooserTest, FileSystemRootListsItsFoldersAtOneLevel)
{
    CourseFileChooser dialog(nullptr, pics);
    dialog.selectDrive("/");
    dialog.openFolder("/");
    EXPECT_EQ(dialog.folder(), "/");
    const QStringList folders = dialog.folderPaths();
    // "/" has no ancestors, so the open folder is row 0.
    ASSERT_EQ(dialog.openFolderRow(), 0);
    EXPECT_EQ(folders.first(), "/");
    EXPECT_TRUE(folders.contains("/tmp"));
    // Every other row is a direct child of "/": one level, no deeper folders.
    for (const QString& f : folders.mid(1))
        EXPECT_EQ(QFileInfo(f).absolutePath(), "/") << f.toStdString();
}

TEST_F(ChooserTest, FolderWithoutPicturesListsNothingAndOkDoesNothing)
{
    CourseFileChooser dialog(nullptr, pics);
    dialog.show();
    dialog.openFolder(pics + "/empty");
    // An empty folder is not an error, so unlike an unreadable one it shows no message.
    EXPECT_TRUE(dialog.fileNames().isEmpty());
    EXPECT_TRUE(dialog.message().isEmpty());
    // Neither OK nor Enter has a file to act on, so the dialog stays open.
    dialog.okButton->click();
    sendKey(dialog.fileList, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.chosenPath(), std::nullopt);
}

TEST_F(ChooserTest, FolderThatCannotBeReadShowsEmptyListAndMessageAndStaysUsable)
{
    CourseFileChooser dialog(nullptr, pics);
    dialog.show();
    // A folder removed after it was listed.
    const int goneRow = rowOf(dialog, pics + "/gone");
    ASSERT_GE(goneRow, 0);
    ASSERT_TRUE(QDir(pics + "/gone").removeRecursively());
    doubleClickRow(dialog.folderList, goneRow);
    EXPECT_EQ(dialog.folder(), pics + "/gone");
    EXPECT_TRUE(dialog.fileNames().isEmpty());
    EXPECT_FALSE(dialog.message().isEmpty());
    // The failed folder stays the last row: it is shown open even though nothing could be read.
    EXPECT_EQ(dialog.folderPaths().last(), pics + "/gone");

    // A folder without read permission (the superuser reads it all the same).
    const QString locked = pics + "/sub";
    // An empty Permissions() clears every permission bit.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    // access() checks readability for the process; for the superuser it succeeds, so that part is
    // skipped.
    if (::access(QFile::encodeName(locked).constData(), R_OK) != 0) {
        dialog.openFolder(locked);
        EXPECT_TRUE(dialog.fileNames().isEmpty());
        EXPECT_FALSE(dialog.message().isEmpty());
    }
    // The owner's bits come back, so that the folder can be read again and removed with the
    // temporary tree.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Back up the tree, all is well again.
    doubleClickRow(dialog.folderList, rowOf(dialog, pics));
    EXPECT_EQ(dialog.fileNames().size(), 3);
    EXPECT_TRUE(dialog.message().isEmpty());
    ASSERT_TRUE(dialog.selectFile("a.bmp"));
    dialog.okButton->click();
    EXPECT_EQ(dialog.chosenPath(), pics + "/a.bmp");
}

// The first chooser's move into sub does not carry over: a new chooser starts in its start folder.
TEST_F(ChooserTest, EveryShowingStartsInTheStartFolder)
{
    {
        CourseFileChooser first(nullptr, pics);
        first.openFolder(pics + "/sub");
        first.cancelButton->click();
    }
    CourseFileChooser second(nullptr, pics);
    EXPECT_EQ(second.folder(), pics);
    EXPECT_EQ(second.fileNames().size(), 3);
}

// later.bmp is added and zz.Bmp removed after construction but before show(), and the expected
// list has both changes.
TEST_F(ChooserTest, ChooserMadeReadyEarlierShowsTheFolderAsItIsWhenShown)
{
    CourseFileChooser dialog(nullptr, pics);
    touch(pics + "/later.bmp");
    QFile::remove(pics + "/zz.Bmp");
    dialog.show();
    EXPECT_EQ(dialog.fileNames(), (QStringList{"a.bmp", "B.BMP", "later.bmp"}));
}

TEST(ChooserStart, ProgramFolderOnItsOwnDrive)
{
    CourseFileChooser dialog;
    // folder() is compared with the cleaned path, while programFolder() is compared with the raw
    // one.
    const QString program = QDir::cleanPath(QCoreApplication::applicationDirPath());
    EXPECT_EQ(CourseFileChooser::programFolder(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(dialog.folder(), program);
    // joinPath(drive, "") adds exactly one separator, so the prefix check stops at a name
    // boundary: drive "/" gives "/", drive "/mnt/usb" gives "/mnt/usb/".
    EXPECT_TRUE(program == dialog.drive() || program.startsWith(chooser::joinPath(dialog.drive(), "")));
    EXPECT_EQ(dialog.driveBox->currentData().toString(), dialog.drive());

    const QStringList roots = CourseFileChooser::driveRoots();
    EXPECT_TRUE(roots.contains("/"));
    // No root appears twice: the size of the set built from the list equals the size of the list.
    EXPECT_EQ(roots.size(), QSet<QString>(roots.begin(), roots.end()).size());
    // The drive box has one entry per root.
    EXPECT_EQ(dialog.driveBox->count(), roots.size());
}

TEST_F(ChooserTest, DriveListReturnsToTheFolderLastOpenOnThatDrive)
{
    CourseFileChooser dialog(nullptr, pics);
    dialog.openFolder(pics + "/sub");
    // Selecting the current drive again returns to the folder last open on it, sub, not to the
    // drive's root.
    dialog.selectDrive(dialog.drive());
    EXPECT_EQ(dialog.folder(), pics + "/sub");
    EXPECT_EQ(dialog.fileNames(), QStringList{"d.bmp"});
}

TEST(ChooserForm, CaptionLayoutAndButtons)
{
    CourseFileChooser dialog;
    EXPECT_EQ(dialog.windowTitle(), "ファイル選択");
    EXPECT_EQ(dialog.size(), QSize(452, 264));
    // Equal minimum and maximum sizes fix the size.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    const struct {
        QWidget* w;
        QRect where;
    } layout[] = {
        {dialog.fileList, {8, 8, 153, 244}},
        {dialog.folderList, {168, 8, 185, 206}},
        {dialog.driveBox, {168, 224, 185, 23}},
        {dialog.okButton, {360, 24, 81, 41}},
        {dialog.cancelButton, {360, 72, 81, 41}},
    };
    for (const auto& l : layout)
        EXPECT_EQ(l.w->geometry(), l.where) << l.w->objectName().toStdString();
    EXPECT_EQ(dialog.okButton->text(), "ＯＫ");
    EXPECT_EQ(dialog.cancelButton->text(), "ｷｬﾝｾﾙ");
    EXPECT_TRUE(dialog.okButton->isDefault());
    // 11.25 and 14.25 points at 96 pixels an inch, whatever the screen.
    EXPECT_EQ(dialog.fileList->font().pixelSize(), 15);
    EXPECT_EQ(dialog.okButton->font().pixelSize(), 19);
    // The game's typeface (those of its families that are installed).
    EXPECT_EQ(dialog.fileList->font().families(), pixelFont(11.25).families());
    EXPECT_TRUE(dialog.fileList->font().families().contains("IPAPGothic"));
}

// ---- help viewer ----

QTextBrowser* helpBrowser()
{
    // Only a visible top-level window named helpViewer counts, and its browser is found by its
    // object name.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "helpViewer" && w->isVisible())
            return w->findChild<QTextBrowser*>("helpBrowser");
    // Null when no viewer is shown, which the test checks with ASSERT_NE.
    return nullptr;
}

TEST(HelpViewer, ShowsTheHelpFileOrItsOwnMessage)
{
    QTemporaryDir tmp;
    const QString help = tmp.filePath("Vexil.hlp");
    {
        QFile f(help);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Stored as UTF-8 so that the non-ASCII heading reaches the file intact.
        f.write(QStringLiteral("<html><body><h1>目次</h1><p>遊び方</p></body></html>").toUtf8());
    }
    openHelp(nullptr, help);
    QTextBrowser* browser = helpBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->window()->windowTitle(), "Zorvak ヘルプ");
    EXPECT_TRUE(browser->toPlainText().startsWith("目次"));
    // The viewer opens at the start of the text.
    EXPECT_EQ(browser->textCursor().position(), 0);

    const QString missing = tmp.filePath("missing.hlp");
    openHelp(nullptr, missing);
    // Opening help a second time reuses the same window and browser; it does not make a new one.
    EXPECT_EQ(helpBrowser(), browser); // the same viewer, reused
    EXPECT_TRUE(browser->toPlainText().contains("見つかりません"));
    // The message names the file that was not found.
    EXPECT_TRUE(browser->toPlainText().contains("missing.hlp"));
    // Closed so that helpBrowser() in a later test does not find this window visible.
    browser->window()->close();
}

TEST(HelpViewer, FindsThePreferredFileFirst)
{
    QTemporaryDir tmp;
    const QString help = tmp.filePath("Vexil.hlp");
    QFile f(help);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // An empty file is enough, because only its existence counts.
    f.close();
    EXPECT_EQ(findHelpFile(help), help);

    // Without it: the program's own copy or the installed one when present,
    // else the preferred path so the viewer can name it.
    const QString missing = tmp.filePath("none/Vexil.hlp");
    const QString found = findHelpFile(missing);
    // What is found without the preferred file depends on the machine, so it is checked only when
    // it differs from the preferred path.
    if (found != missing) {
        EXPECT_TRUE(QFileInfo(found).isFile());
        EXPECT_EQ(QFileInfo(found).fileName(), "Vexil.hlp");
    }
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath("Vexil.hlp");
    // When a copy lies beside the program, that copy is the one found.
    if (QFileInfo(beside).isFile()) {
        EXPECT_EQ(found, beside);
    }
}

} // namespace
