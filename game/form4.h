#pragma once
// Form4, the about dialog: the icon, the title and, while the hidden
// right-button mode is on, a note that it is. OK, Enter or the close box closes it.
#include <QDialog>

class QLabel;
class QPushButton;

class Form4 final : public QDialog {
    Q_OBJECT
public:
    Form4(bool hiddenMode, QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label3_1 = nullptr; // Label3(1)
    QPushButton* Command1 = nullptr;
};
