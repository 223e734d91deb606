/*
 * Builds the stage-clear dialog, all in its constructor. It is orange, with a scaled picture, a
 * word-wrapped label holding the caller's line and an OK button that accepts the dialog.
 */
#include "form3.h"

#include "look.h"

#include <QLabel>
#include <QPushButton>

// The customize hint drops Qt's default frame buttons, so only the title, system menu and close
// box listed here appear, with no minimize or maximize.
Form3::Form3(const QString& line, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setUpDialog(*this, QStringLiteral("ステージ CLEAR!!"), QRect(104, 102, 327, 251), QColor(255, 128, 0));

    Image1 = addPicture(this, QStringLiteral("Image1"), {48, 0, 229, 130}, QStringLiteral(":/pictures/banknotes.png"));
    Image1->setScaledContents(true);

    Label1 = addLabel(this, QStringLiteral("Label1"), line, {8, 144, 305, 57}, formFont(14.25),
                      Qt::AlignLeft | Qt::AlignTop);
    Label1->setWordWrap(true);
    setBackground(*Label1, QColor(0, 255, 0));

    // Not the dialog's default button: Enter presses it only while it has the focus.
    Command1 = addButton(this, QStringLiteral("Command1"), QStringLiteral("OK"), {104, 216, 121, 25},
                         formFont(14.25), false);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
}
