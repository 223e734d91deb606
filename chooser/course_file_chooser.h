#pragma once
// The modal course file chooser both programs use: a drive box, a folder list
// and a file list of "*.bmp" pictures kept in step. OK (or Enter, or a double
// click on a file) closes it with the chosen file's full path; Cancel, Esc and
// the close box close it without one.
//
// The dialog is meant to be created for each showing and destroyed when it
// closes, so every showing starts in its start folder (the program's folder
// unless told otherwise); choose() does exactly that. The path logic is in
// paths.h.
#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class CourseFileChooser : public QDialog {
    Q_OBJECT
public:
    // startFolder: where the lists start, the program's folder when empty.
    explicit CourseFileChooser(QWidget* owner = nullptr, const QString& startFolder = QString());

    // Shows a chooser made afresh, modal over `owner`, and returns the full path
    // of the file chosen, or nothing when the user closed it without a choice.
    static std::optional<QString> choose(QWidget* owner, const QString& startFolder = QString());

    // The full path of the file chosen with OK; nothing before that, and nothing
    // after any other way of closing.
    std::optional<QString> chosenPath() const { return chosen_; }

    // Folder of the running program.
    static QString programFolder();

    // The readable drives of this system: file-system roots and mounted volumes,
    // each once.
    static QStringList driveRoots();

    // The lists as the user sees them.
    QString drive() const { return drive_; }
    QString folder() const { return folder_; }
    QStringList fileNames() const;
    QStringList folderPaths() const;   // the folder list from top to bottom
    int openFolderRow() const { return openRow_; }
    QString message() const;           // why a list is empty; empty when all is well

    // What the user can do, one call each (the widgets do the same).
    void selectDrive(const QString& root);
    void openFolder(const QString& path);
    bool selectFile(const QString& name);
    // OK: the selected file, or, when none is selected, the one the file list
    // shows as current (the first file, marked as soon as the list has the
    // focus). Nothing happens when there is neither.
    void ok();

    QListWidget* fileList = nullptr;
    QListWidget* folderList = nullptr;
    QComboBox* driveBox = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFolder(const QString& path);
    void fillFiles(bool readable);
    void setMessage(const QString& text);
    QString rootOf(const QString& path) const;

    std::optional<QString> chosen_;
    QString drive_;
    QString folder_;
    int openRow_ = -1;
    QHash<QString, QString> currentFolderOfDrive_;
    QLabel* message_ = nullptr;
};
