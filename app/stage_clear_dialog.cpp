/*
 * Builds the stage-clear dialog at a fixed geometry: the banknotes picture stretched to fill its
 * box, the stage's line word-wrapped on a green ground, and an OK button that accepts the dialog.
 */
#include "stage_clear_dialog.h"

#include "look.h"

#include <QLabel>
#include <QPushButton>

StageClearDialog::StageClearDialog(const QString& line, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    // The flags keep a title bar, a system menu and a close box, and the fixed-size hint asks
    // Windows for a frame that cannot be resized.
    setUpDialog(*this, QStringLiteral("ステージ CLEAR!!"), QRect(104, 102, 327, 251), QColor(255, 128, 0));

    banknotes = addPicture(this, QStringLiteral("banknotes"), {48, 0, 229, 130}, QStringLiteral(":/pictures/banknotes.png"));
    banknotes->setScaledContents(true);

    lineLabel = addLabel(this, QStringLiteral("line"), line, {8, 144, 305, 57}, textFont(),
                      Qt::AlignLeft | Qt::AlignTop);
    lineLabel->setWordWrap(true);
    setBackground(*lineLabel, QColor(0, 255, 0));

    // Not the dialog's default button: Enter presses it only while it has the focus.
    okButton = addButton(this, QStringLiteral("okButton"), QStringLiteral("OK"), {104, 216, 121, 25},
                         textFont(), false);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
}
