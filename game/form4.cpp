/*
 * Builds the about dialog in its constructor: a framed icon, a framed title, an optional
 * hidden-mode note and an OK button wired to accept. hiddenMode is read only here, so a dialog
 * already open does not follow later changes to it.
 */
#include "form4.h"

#include "look.h"

#include <QLabel>
#include <QPushButton>

Form4::Form4(bool hiddenMode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setUpDialog(*this, QStringLiteral("Zorvakについて"), QRect(90, 99, 397, 243), QColor(0, 255, 0));

    Image1 = addPicture(this, QStringLiteral("Image1"), {24, 24, 36, 36}, QStringLiteral(":/pictures/about.png"));
    // A 2-pixel sunken panel frames the 36×36 icon, which is centred rather than stretched.
    Image1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Image1->setLineWidth(2);
    Image1->setAlignment(Qt::AlignCenter);

    Label1 = addLabel(this, QStringLiteral("Label1"), QStringLiteral("Zorvak v2.0"), {88, 24, 265, 33},
                      formFont(21.75, true, true, true), Qt::AlignLeft | Qt::AlignVCenter);
    Label1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Label1->setLineWidth(1);
    setBackground(*Label1, QColor(0, 255, 255));

    Label3_1 = addLabel(this, QStringLiteral("Label3_1"), QStringLiteral("裏技開放中"), {24, 144, 353, 33},
                        formFont(18, true), Qt::AlignCenter);
    // The note is always created and only hidden, so it keeps its place at y 144 whether or not it
    // shows.
    Label3_1->setVisible(hiddenMode);

    Command1 = addButton(this, QStringLiteral("Command1"), QStringLiteral("OK"), {160, 200, 73, 25}, formFont(14.25),
                         true);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
}
