#pragma once
// Form3, the stage-clear dialog: a picture of banknotes, the stage's line and OK.
// Created afresh for each showing; OK or the close box closes it.
#include <QDialog>

class QLabel;
class QPushButton;

class Form3 final : public QDialog {
    Q_OBJECT
public:
    Form3(const QString& line, QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Command1 = nullptr;
};
