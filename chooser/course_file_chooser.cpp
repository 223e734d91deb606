/*
 * A modal chooser of "*.bmp" files, with a drive box, a folder list and a file list. The
 * constructor fills the drive box and seeds the start folder for its drive, then selectDrive opens
 * the folder last used on a drive. showFolder rebuilds the folder list and calls fillFiles. It
 * remembers each readable folder per drive in currentFolderOfDrive_ and sets the message over an
 * empty file list. ok stores the chosen full path in chosen_ before accepting; done clears it for
 * every other close. The path arithmetic comes from the chooser functions.
 */
#include "course_file_chooser.h"

#include "look.h"
#include "paths.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

// PathRole holds a folder row's full path; LevelRole holds its depth, which sets the indent.
constexpr int PathRole = Qt::UserRole;
constexpr int LevelRole = Qt::UserRole + 1;
constexpr int IndentPixels = 10;

// Draws each folder of the folder list indented by its depth, the way a folder
// tree shows the open folder's ancestors and its subfolders.
class IndentDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Only the left edge of the rectangle moves, so icon and text start deeper; a level-2 row
    // begins 20 pixels in.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem shifted(option);
        shifted.rect.adjust(indent(index), 0, 0, 0);
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    // The width hint grows by the same indent, so the reported size includes the shift paint
    // applies.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += indent(index);
        return size;
    }

private:
    // Depth times 10 pixels; a row without LevelRole reads as depth 0.
    static int indent(const QModelIndex& index) { return index.data(LevelRole).toInt() * IndentPixels; }
};

// Relative paths are made absolute and "." and ".." parts removed, so "/home/a/../b" becomes
// "/home/b" and compares equal to stored folders and drive roots.
QString cleanFolder(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

} // namespace

using chooser::joinPath;

CourseFileChooser::CourseFileChooser(QWidget* owner, const QString& startFolder)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint)
{
    setUpDialog(*this, QStringLiteral("ファイル選択"), QRect(114, 138, 452, 264));
    setModal(true);
    setSizeGripEnabled(false);

    fileList = new QListWidget(this);
    fileList->setObjectName(QStringLiteral("fileList"));
    fileList->setGeometry(8, 8, 153, 244);
    fileList->setFont(listFont());
    fileList->setSelectionMode(QAbstractItemView::SingleSelection);
    // The filter lets eventFilter see arrow keys before the list handles them.
    fileList->installEventFilter(this);

    // A child of the viewport, so the text sits inside the empty file list; setMessage alone shows
    // or hides it.
    message_ = new QLabel(fileList->viewport());
    message_->setObjectName(QStringLiteral("fileListMessage"));
    message_->setGeometry(4, 4, 141, 80);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    message_->setFont(noticeFont());
    message_->setForegroundRole(QPalette::PlaceholderText);
    message_->hide();

    folderList = new QListWidget(this);
    folderList->setObjectName(QStringLiteral("folderList"));
    folderList->setGeometry(168, 8, 185, 206);
    folderList->setItemDelegate(new IndentDelegate(folderList));
    folderList->setSelectionMode(QAbstractItemView::SingleSelection);

    driveBox = new QComboBox(this);
    driveBox->setObjectName(QStringLiteral("driveBox"));
    driveBox->setGeometry(168, 224, 185, 23);

    okButton = addButton(this, QStringLiteral("okButton"), QStringLiteral("ＯＫ"), {360, 24, 81, 41}, textFont(),
                         true);
    cancelButton = addButton(this, QStringLiteral("cancelButton"), QStringLiteral("ｷｬﾝｾﾙ"), {360, 72, 81, 41}, textFont(),
                         false);

    connect(okButton, &QPushButton::clicked, this, &CourseFileChooser::ok);
    connect(cancelButton, &QPushButton::clicked, this, &CourseFileChooser::reject);
    // Making the clicked file current lets ok() fall back to it when nothing is selected.
    connect(fileList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        fileList->setCurrentItem(item);
        ok();
    });
    connect(folderList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { openFolder(item->data(PathRole).toString()); });
    // activated fires only on the user's choice, not on setCurrentIndex, so selectDrive setting
    // the index does not call itself again.
    connect(driveBox, &QComboBox::activated, this,
            [this](int index) { selectDrive(driveBox->itemData(index).toString()); });

    // Preparation: the drive and the folder of the start folder.
    for (const QString& root : driveRoots()) {
        const QStorageInfo volume(root);
        const QString label = volume.isValid() ? volume.name() : QString();
        // The shown text carries the volume name, such as "D:/ [DATA]", while the item data keeps
        // the bare root that findData and rootOf look up.
        driveBox->addItem(label.isEmpty() ? root : QStringLiteral("%1 [%2]").arg(root, label), root);
    }
    const QString start = cleanFolder(startFolder.isEmpty() ? programFolder() : startFolder);
    const QString startDrive = rootOf(start);
    // The start folder's root may be absent from the drive list, for instance when rootOf falls
    // back to the system root, so it is added to the list.
    if (driveBox->findData(startDrive) < 0)
        driveBox->addItem(startDrive, startDrive);
    // Seeding the remembered folder makes selectDrive open the start folder rather than the
    // drive's root.
    currentFolderOfDrive_.insert(startDrive, start);
    selectDrive(startDrive);
    fileList->setFocus();
}

QString CourseFileChooser::programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QStringList CourseFileChooser::driveRoots()
{
    QStringList roots;
    // File-system roots come first; only volumes that are valid, ready and readable folders are
    // added, then mergeRoots sorts the volumes and drops repeats.
    for (const QFileInfo& drive : QDir::drives())
        roots << QDir::fromNativeSeparators(drive.absoluteFilePath());
    QStringList volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QFileInfo root(volume.rootPath());
        if (root.isDir() && root.isReadable())
            volumes << QDir::fromNativeSeparators(volume.rootPath());
    }
    return chooser::mergeRoots(roots, volumes);
}

QString CourseFileChooser::rootOf(const QString& path) const
{
    QStringList roots;
    for (int i = 0; i < driveBox->count(); ++i)
        roots << driveBox->itemData(i).toString();
    // The longest drive root containing the path wins: with roots "/" and "/media/usb",
    // "/media/usb/c" belongs to "/media/usb".
    return chooser::rootOf(path, roots, QDir::rootPath());
}

QStringList CourseFileChooser::fileNames() const
{
    QStringList names;
    for (int i = 0; i < fileList->count(); ++i)
        names << fileList->item(i)->text();
    return names;
}

QStringList CourseFileChooser::folderPaths() const
{
    QStringList paths;
    for (int i = 0; i < folderList->count(); ++i)
        paths << folderList->item(i)->data(PathRole).toString();
    return paths;
}

QString CourseFileChooser::message() const
{
    // setMessage hides the label for empty text, so a hidden label reads as no message.
    return message_->isHidden() ? QString() : message_->text();
}

void CourseFileChooser::setMessage(const QString& text)
{
    message_->setText(text);
    message_->setVisible(!text.isEmpty());
}

void CourseFileChooser::selectDrive(const QString& root)
{
    // drive_ is set before showFolder, which files the remembered folder under drive_ and starts
    // the folder chain from it.
    drive_ = root;
    int index = driveBox->findData(root);
    if (index < 0) {
        driveBox->addItem(root, root);
        index = driveBox->count() - 1;
    }
    if (driveBox->currentIndex() != index)
        driveBox->setCurrentIndex(index);
    // The folder list goes to the folder last open on that drive, or its root.
    showFolder(currentFolderOfDrive_.value(root, root));
}

void CourseFileChooser::openFolder(const QString& path)
{
    showFolder(cleanFolder(path));
}

void CourseFileChooser::showFolder(const QString& path)
{
    folder_ = path;
    const QFileInfo info(path);
    // A folder counts as readable only with read and search permission, since listing its entries
    // needs both.
    const bool readable = info.isDir() && info.isReadable() && info.isExecutable();
    // Only readable folders are remembered, so coming back to a drive never lands on a folder that
    // failed.
    if (readable)
        currentFolderOfDrive_.insert(drive_, path);

    // Ancestors from the drive's root down to the open folder, then its subfolders.
    folderList->clear();
    // When the path is not under the current drive, the chain starts at the system root instead.
    const QStringList chain = chooser::folderChain(path, drive_, QDir::rootPath());
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    for (int level = 0; level < chain.size(); ++level) {
        const QString& folder = chain[level];
        // The top row shows the root path in full; deeper rows show only the last name.
        const QString name = level == 0 ? folder : QFileInfo(folder).fileName();
        auto* item = new QListWidgetItem(openIcon, name, folderList);
        item->setData(PathRole, folder);
        item->setData(LevelRole, level);
    }
    // The open folder is the last row of the chain; its subfolders follow one level deeper.
    openRow_ = int(chain.size()) - 1;
    if (readable) {
        const QStringList subfolders =
            QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QString& name : subfolders) {
            auto* item = new QListWidgetItem(closedIcon, name, folderList);
            // joinPath adds no second slash when the open folder is a root such as "/".
            item->setData(PathRole, joinPath(path, name));
            item->setData(LevelRole, int(chain.size()));
        }
    }
    folderList->setCurrentRow(openRow_);

    // An unreadable folder leaves the file list empty and the message tells which case applies:
    // the folder does not exist, the drive's root cannot be read, or another folder cannot be
    // read.
    fillFiles(readable);
    if (readable)
        setMessage(QString());
    else if (!info.exists())
        setMessage(QStringLiteral("このフォルダは見つかりません。"));
    else if (path == drive_)
        setMessage(QStringLiteral("このドライブは読み込めません。"));
    else
        setMessage(QStringLiteral("このフォルダは読み込めません。"));
}

void CourseFileChooser::fillFiles(bool readable)
{
    fileList->clear();
    if (!readable)
        return;
    // Name matching ignores letter case, so "X.BMP" is listed as well.
    QDir dir(folder_, QStringLiteral("*.bmp"), QDir::Name | QDir::IgnoreCase, QDir::Files);
    // Only plain files are listed, sorted by name regardless of case.
    fileList->addItems(dir.entryList());
}

bool CourseFileChooser::selectFile(const QString& name)
{
    // The whole name must match; a partial name selects nothing and returns false.
    const auto found = fileList->findItems(name, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    fileList->setCurrentItem(found.first());
    found.first()->setSelected(true);
    return true;
}

bool CourseFileChooser::eventFilter(QObject* watched, QEvent* event)
{
    // The file the list marks as current before anything is selected is where
    // the first arrow key starts: it selects that file rather than the next.
    if (watched == fileList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        QListWidgetItem* current = fileList->currentItem();
        if ((key == Qt::Key_Down || key == Qt::Key_Up) && current && fileList->selectedItems().isEmpty()) {
            current->setSelected(true);
            // Returning true consumes the key, so the list does not also move past the file it
            // just selected.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CourseFileChooser::ok()
{
    const QList<QListWidgetItem*> selected = fileList->selectedItems();
    // The selected file wins; otherwise the list's current file is used.
    QListWidgetItem* chosen = selected.isEmpty() ? fileList->currentItem() : selected.first();
    if (!chosen)
        return; // nothing chosen: the dialog stays open and nothing is written
    chosen_ = joinPath(folder_, chosen->text());
    accept();
}

// Non-spontaneous shows come from the program, not the window system, so the folder is read again
// and files added since construction appear.
void CourseFileChooser::showEvent(QShowEvent* event)
{
    // A chooser made ready earlier shows the folder as it is now.
    if (!event->spontaneous())
        showFolder(folder_);
    QDialog::showEvent(event);
}

// Every way of closing passes through done, so resetting here covers Cancel, Esc and the close box
// alike.
void CourseFileChooser::done(int result)
{
    // Cancel, Esc and the close box all end here without a choice.
    if (result != QDialog::Accepted)
        chosen_.reset();
    QDialog::done(result);
}

// exec blocks until the dialog closes; the path is copied out before the dialog on the stack is
// destroyed.
std::optional<QString> CourseFileChooser::choose(QWidget* owner, const QString& startFolder)
{
    // Made afresh for each showing, so it starts in its start folder.
    CourseFileChooser chooser(owner, startFolder);
    chooser.exec();
    return chooser.chosenPath();
}
