#pragma once
// The about dialog: the icon, the title and, while the hidden
// right-button mode is on, a note that it is. OK, Enter or the close box closes it.
#include <QDialog>

class QLabel;
class QPushButton;

class AboutDialog final : public QDialog {
    Q_OBJECT
public:
    AboutDialog(bool hiddenMode, QWidget* parent = nullptr);

    QLabel* icon = nullptr;
    QLabel* title = nullptr;
    QLabel* hiddenModeNote = nullptr;
    QPushButton* okButton = nullptr;
};
