#include "colour_check_dialog.h"

#include "colour_swatch.h"
#include "held_keys.h"
#include "look.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

ColourCheckDialog::ColourCheckDialog(Colour start, Colour goal, Colour path, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setUpDialog(*this, QStringLiteral("色の確認"), QRect(147, 134, 311, 215));

    const QString names[3] = {QStringLiteral("スタート地点の色"), QStringLiteral("ゴール地点の色"),
                              QStringLiteral("通過部分の色")};
    const Colour fills[3] = {start, goal, path};
    for (int i = 0; i < 3; ++i) {
        roleNames[i] = addLabel(this, QStringLiteral("roleName%1").arg(i), names[i], {8, 16 + 56 * i, 185, 33},
                             textFont(), Qt::AlignCenter);
        swatches[i] = new ColourSwatch(this, fills[i]);
        swatches[i]->setObjectName(QStringLiteral("swatch%1").arg(i));
        swatches[i]->setGeometry(200, 8 + 56 * i, 97, 49);
    }

    okButton = addButton(this, QStringLiteral("okButton"), QStringLiteral("OK"), {104, 176, 105, 33}, smallTextFont(),
                         true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    keyStillHeld = [](const QKeyEvent& e) { return keyHeld(e.nativeScanCode()); };
    letGo_.setSingleShot(true);
    letGo_.setInterval(RepeatPairMs);
    connect(&letGo_, &QTimer::timeout, this, &QDialog::accept);
}

void ColourCheckDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // no way out but OK, Enter and F2
        return;
    }
    if (event->key() == Qt::Key_F2) {
        // F2 is held: the release before this press was one of a repeat pair.
        letGo_.stop();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ColourCheckDialog::keyReleaseEvent(QKeyEvent* event)
{
    // A held key repeats as release-press pairs; only the real release counts.
    // The repeat flag is not set by every X server, so the key's own state
    // decides; where it cannot be told, a press that follows at once does.
    if (event->key() == Qt::Key_F2 && !event->isAutoRepeat()) {
        event->accept();
        const std::optional<bool> held = keyStillHeld ? keyStillHeld(*event) : std::nullopt;
        if (!held)
            letGo_.start();
        else if (!*held)
            accept();
        return;
    }
    QDialog::keyReleaseEvent(event);
}
