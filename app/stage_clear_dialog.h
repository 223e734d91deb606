#pragma once
// The stage-clear dialog: a picture of banknotes, the stage's line and OK.
// Created afresh for each showing; OK or the close box closes it.
#include <QDialog>

class QLabel;
class QPushButton;

class StageClearDialog final : public QDialog {
    Q_OBJECT
public:
    StageClearDialog(const QString& line, QWidget* parent = nullptr);

    QLabel* banknotes = nullptr;
    QLabel* lineLabel = nullptr;
    QPushButton* okButton = nullptr;
};
