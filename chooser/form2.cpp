/*
 * The same chooser as CourseFileChooser, but the outcome goes into two strings the owner lends by
 * reference: OK writes the chosen full path into ownerTag_ and "C" into openItemTag_; any other
 * close writes "NC". The constructor fills Drive1 and seeds the start folder for its drive.
 * selectDrive, showFolder and fillFiles then keep Drive1, Dir1 and File1 in step, and
 * currentFolderOfDrive_ remembers the last readable folder of each drive. Both referenced strings
 * must outlive the dialog.
 */
#include "form2.h"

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

// PathRole keeps a Dir1 row's full path; LevelRole keeps its depth for indenting.
constexpr int PathRole = Qt::UserRole;
constexpr int LevelRole = Qt::UserRole + 1;
constexpr int IndentPixels = 10;

// Draws each folder of Dir1 indented by its depth, the way a folder tree list
// shows the open folder's ancestors and its subfolders.
class IndentDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The item's rectangle starts further right by its indent, so a depth-3 row is drawn 30 pixels
    // in.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem shifted(option);
        shifted.rect.adjust(indent(index), 0, 0, 0);
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    // The width hint includes the same shift paint applies.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += indent(index);
        return size;
    }

private:
    // A row without a depth reads as 0 and gets no indent.
    static int indent(const QModelIndex& index) { return index.data(LevelRole).toInt() * IndentPixels; }
};

// Makes the path absolute and removes "." and ".." parts, so "/x/./y/.." becomes "/x".
QString cleanFolder(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

} // namespace

using chooser::joinPath;

Form2::Form2(QString& ownerTag, QString& openItemTag, QWidget* owner, const QString& startFolder)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint),
      ownerTag_(ownerTag), openItemTag_(openItemTag)
{
    setUpDialog(*this, QStringLiteral("ファイル選択"), QRect(114, 138, 452, 264));
    setModal(true);
    setSizeGripEnabled(false);

    File1 = new QListWidget(this);
    File1->setObjectName(QStringLiteral("File1"));
    File1->setGeometry(8, 8, 153, 244);
    File1->setFont(formFont(11.25));
    File1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The filter hands File1's key presses to eventFilter first.
    File1->installEventFilter(this);

    // A child of File1's viewport, so the message appears inside the empty file list.
    message_ = new QLabel(File1->viewport());
    message_->setObjectName(QStringLiteral("File1Message"));
    message_->setGeometry(4, 4, 141, 80);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    message_->setFont(formFont(9));
    message_->setForegroundRole(QPalette::PlaceholderText);
    message_->hide();

    Dir1 = new QListWidget(this);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setGeometry(168, 8, 185, 206);
    Dir1->setItemDelegate(new IndentDelegate(Dir1));
    Dir1->setSelectionMode(QAbstractItemView::SingleSelection);

    Drive1 = new QComboBox(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    Drive1->setGeometry(168, 224, 185, 23);

    Command1 = addButton(this, QStringLiteral("Command1"), QStringLiteral("ＯＫ"), {360, 24, 81, 41}, formFont(14.25),
                         true);
    Command2 = addButton(this, QStringLiteral("Command2"), QStringLiteral("ｷｬﾝｾﾙ"), {360, 72, 81, 41}, formFont(14.25),
                         false);

    connect(Command1, &QPushButton::clicked, this, &Form2::ok);
    connect(Command2, &QPushButton::clicked, this, &Form2::reject);
    // The double-clicked file becomes current, which ok() uses when no file is selected.
    connect(File1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        File1->setCurrentItem(item);
        ok();
    });
    connect(Dir1, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { openFolder(item->data(PathRole).toString()); });
    // activated reports only the user's picks, so setCurrentIndex inside selectDrive does not
    // trigger it again.
    connect(Drive1, &QComboBox::activated, this,
            [this](int index) { selectDrive(Drive1->itemData(index).toString()); });

    // Preparation: the drive and the folder of the start folder.
    for (const QString& root : driveRoots()) {
        const QStorageInfo volume(root);
        const QString label = volume.isValid() ? volume.name() : QString();
        // The label shows the volume name next to the root, while the item data keeps the bare
        // root for lookups.
        Drive1->addItem(label.isEmpty() ? root : QStringLiteral("%1 [%2]").arg(root, label), root);
    }
    const QString start = cleanFolder(startFolder.isEmpty() ? programFolder() : startFolder);
    const QString startDrive = rootOf(start);
    // A start root missing from Drive1, such as the fallback system root, is added so it can be
    // shown.
    if (Drive1->findData(startDrive) < 0)
        Drive1->addItem(startDrive, startDrive);
    // The start folder is stored under its drive so selectDrive opens it instead of the drive's
    // root.
    currentFolderOfDrive_.insert(startDrive, start);
    selectDrive(startDrive);
    File1->setFocus();
}

QString Form2::programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QStringList Form2::driveRoots()
{
    QStringList roots;
    // Roots from QDir::drives lead; mounted volumes are kept only when valid, ready and a readable
    // folder.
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

QString Form2::rootOf(const QString& path) const
{
    QStringList roots;
    for (int i = 0; i < Drive1->count(); ++i)
        roots << Drive1->itemData(i).toString();
    // Picks the longest Drive1 root containing the path, falling back to the system root.
    return chooser::rootOf(path, roots, QDir::rootPath());
}

QStringList Form2::fileNames() const
{
    QStringList names;
    for (int i = 0; i < File1->count(); ++i)
        names << File1->item(i)->text();
    return names;
}

QStringList Form2::folderPaths() const
{
    QStringList paths;
    for (int i = 0; i < Dir1->count(); ++i)
        paths << Dir1->item(i)->data(PathRole).toString();
    return paths;
}

QString Form2::message() const
{
    return message_->isHidden() ? QString() : message_->text();
}

void Form2::setMessage(const QString& text)
{
    message_->setText(text);
    message_->setVisible(!text.isEmpty());
}

void Form2::selectDrive(const QString& root)
{
    // showFolder files the remembered folder under drive_, so it must be set first.
    drive_ = root;
    int index = Drive1->findData(root);
    if (index < 0) {
        Drive1->addItem(root, root);
        index = Drive1->count() - 1;
    }
    if (Drive1->currentIndex() != index)
        Drive1->setCurrentIndex(index);
    // The folder list goes to the folder last open on that drive, or its root.
    showFolder(currentFolderOfDrive_.value(root, root));
}

void Form2::openFolder(const QString& path)
{
    showFolder(cleanFolder(path));
}

void Form2::showFolder(const QString& path)
{
    folder_ = path;
    const QFileInfo info(path);
    // Listing a folder needs read and search permission, so both are required.
    const bool readable = info.isDir() && info.isReadable() && info.isExecutable();
    if (readable)
        currentFolderOfDrive_.insert(drive_, path);

    // Ancestors from the drive's root down to the open folder, then its subfolders.
    Dir1->clear();
    // The chain starts at the drive's root, or at the system root when the path lies outside that
    // drive.
    const QStringList chain = chooser::folderChain(path, drive_, QDir::rootPath());
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    for (int level = 0; level < chain.size(); ++level) {
        const QString& folder = chain[level];
        const QString name = level == 0 ? folder : QFileInfo(folder).fileName();
        auto* item = new QListWidgetItem(openIcon, name, Dir1);
        item->setData(PathRole, folder);
        item->setData(LevelRole, level);
    }
    // openRow_ is the open folder's row, the last ancestor, above its subfolders.
    openRow_ = int(chain.size()) - 1;
    if (readable) {
        const QStringList subfolders =
            QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QString& name : subfolders) {
            auto* item = new QListWidgetItem(closedIcon, name, Dir1);
            item->setData(PathRole, joinPath(path, name));
            item->setData(LevelRole, int(chain.size()));
        }
    }
    Dir1->setCurrentRow(openRow_);

    fillFiles(readable);
    // The message says which of three cases applies: the folder is missing, the drive's root is
    // unreadable, or another folder is unreadable.
    if (readable)
        setMessage(QString());
    else if (!info.exists())
        setMessage(QStringLiteral("このフォルダは見つかりません。"));
    else if (path == drive_)
        setMessage(QStringLiteral("このドライブは読み込めません。"));
    else
        setMessage(QStringLiteral("このフォルダは読み込めません。"));
}

void Form2::fillFiles(bool readable)
{
    File1->clear();
    if (!readable)
        return;
    // Name matching ignores letter case, so "X.BMP" is listed as well.
    QDir dir(folder_, QStringLiteral("*.bmp"), QDir::Name | QDir::IgnoreCase, QDir::Files);
    // Lists only files, ordered by name regardless of case.
    File1->addItems(dir.entryList());
}

bool Form2::selectFile(const QString& name)
{
    const auto found = File1->findItems(name, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    File1->setCurrentItem(found.first());
    found.first()->setSelected(true);
    return true;
}

bool Form2::eventFilter(QObject* watched, QEvent* event)
{
    // The file the list marks as current before anything is selected is where
    // the first arrow key starts: it selects that file rather than the next.
    if (watched == File1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        QListWidgetItem* current = File1->currentItem();
        // The first arrow press only selects the current file and is consumed, so the selection
        // does not skip it.
        if ((key == Qt::Key_Down || key == Qt::Key_Up) && current && File1->selectedItems().isEmpty()) {
            current->setSelected(true);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Form2::ok()
{
    const QList<QListWidgetItem*> selected = File1->selectedItems();
    // Falls back to the current file when none is selected.
    QListWidgetItem* chosen = selected.isEmpty() ? File1->currentItem() : selected.first();
    if (!chosen)
        return; // nothing chosen: the dialog stays open and nothing is written
    ownerTag_ = joinPath(folder_, chosen->text());
    // The path is written before the mark; both happen only on a choice.
    openItemTag_ = QStringLiteral("C");
    accept();
}

void Form2::showEvent(QShowEvent* event)
{
    // A chooser made ready earlier shows the folder as it is now.
    if (!event->spontaneous())
        showFolder(folder_);
    QDialog::showEvent(event);
}

void Form2::done(int result)
{
    // Cancel, Esc and the close box all end here without a choice.
    if (result != QDialog::Accepted)
        openItemTag_ = QStringLiteral("NC");
    QDialog::done(result);
}
