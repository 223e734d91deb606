/*
 * Builds the about dialog at fixed positions. It holds an icon in a sunken frame, a sunken framed
 * title on a cyan background, a note, and an OK button that accepts the dialog.
 */
#include "about_dialog.h"

#include "look.h"

#include <QLabel>
#include <QPushButton>

AboutDialog::AboutDialog(bool hiddenMode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setUpDialog(*this, QStringLiteral("Zorvakについて"), QRect(90, 99, 397, 243), QColor(0, 255, 0));

    icon = addPicture(this, QStringLiteral("icon"), {24, 24, 36, 36}, QStringLiteral(":/pictures/about.png"));
    icon->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    icon->setLineWidth(2);
    icon->setAlignment(Qt::AlignCenter);

    title = addLabel(this, QStringLiteral("title"), QStringLiteral("Zorvak v2.0"), {88, 24, 265, 33},
                      aboutTitleFont(), Qt::AlignLeft | Qt::AlignVCenter);
    title->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    title->setLineWidth(1);
    setBackground(*title, QColor(0, 255, 255));

    hiddenModeNote = addLabel(this, QStringLiteral("hiddenModeNote"), QStringLiteral("裏技開放中"), {24, 144, 353, 33},
                        aboutNoteFont(), Qt::AlignCenter);
    // The note is always created and keeps its fixed rectangle; hiddenMode only decides whether it
    // is visible.
    hiddenModeNote->setVisible(hiddenMode);

    okButton = addButton(this, QStringLiteral("okButton"), QStringLiteral("OK"), {160, 200, 73, 25}, textFont(),
                         true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
}
