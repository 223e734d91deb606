#pragma once
// Form2: the modal course file chooser both programs use. A drive list, a folder
// list and a file list of "*.bmp" pictures kept in step; OK hands the chosen
// file's full path back through the owner window's Tag, and every close writes
// the outcome mark ("C" or "NC") into the Tag of the owner's open-menu item.
//
// The dialog is meant to be created for each showing and destroyed when it
// closes, so every showing starts in its start folder (the program's folder).
// The path logic is in paths.h.
#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class Form2 : public QDialog {
    Q_OBJECT
public:
    // ownerTag: the owner window's Tag (written on OK only, the chosen full path);
    // openItemTag: the Tag of the owner's open-menu item ("C" on a choice, "NC"
    // otherwise; written on every close); startFolder: where the lists start, the
    // program's folder when empty.
    Form2(QString& ownerTag, QString& openItemTag, QWidget* owner = nullptr, const QString& startFolder = QString());

    // Folder of the running program.
    static QString programFolder();

    // The readable drives of this system: file-system roots and mounted volumes,
    // each once.
    static QStringList driveRoots();

    // The lists as the user sees them.
    QString drive() const { return drive_; }
    QString folder() const { return folder_; }
    QStringList fileNames() const;
    QStringList folderPaths() const;   // Dir1 from top to bottom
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

    QListWidget* File1 = nullptr;
    QListWidget* Dir1 = nullptr;
    QComboBox* Drive1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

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

    QString& ownerTag_;
    QString& openItemTag_;
    QString drive_;
    QString folder_;
    int openRow_ = -1;
    QHash<QString, QString> currentFolderOfDrive_;
    QLabel* message_ = nullptr;
};
