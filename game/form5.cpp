/*
 * Builds the colour-check dialog: three rows, each a name label beside a swatch of the start, goal
 * or path colour passed in, and an OK button. Its window flags give it no close box, and its key
 * handlers swallow Escape and close it when F2 is released.
 */
#include "form5.h"

#include "colour_swatch.h"
#include "look.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

Form5::Form5(Colour start, Colour goal, Colour path, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setUpDialog(*this, QStringLiteral("色の確認"), QRect(147, 134, 311, 215));

    const QString names[3] = {QStringLiteral("スタート地点の色"), QStringLiteral("ゴール地点の色"),
                              QStringLiteral("通過部分の色")};
    const Colour fills[3] = {start, goal, path};
    // Rows sit 56 pixels apart, with each swatch 8 pixels above its label. For example, the path
    // row (i 2) has its label at y 128 and its swatch at y 120.
    for (int i = 0; i < 3; ++i) {
        Label1[i] = addLabel(this, QStringLiteral("Label1_%1").arg(i), names[i], {8, 16 + 56 * i, 185, 33},
                             formFont(14.25), Qt::AlignCenter);
        Shape1[i] = new ColourSwatch(this, fills[i]);
        Shape1[i]->setObjectName(QStringLiteral("Shape1_%1").arg(i));
        Shape1[i]->setGeometry(200, 8 + 56 * i, 97, 49);
    }

    Command1 = addButton(this, QStringLiteral("Command1"), QStringLiteral("OK"), {104, 176, 105, 33}, formFont(12),
                         true);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
}

void Form5::keyPressEvent(QKeyEvent* event)
{
    // QDialog would otherwise reject on Escape, so the event is consumed before the base class
    // sees it.
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // no way out but OK, Enter and F2
        return;
    }
    QDialog::keyPressEvent(event);
}

void Form5::keyReleaseEvent(QKeyEvent* event)
{
    // A held key repeats as release-press pairs; only the real release counts.
    if (event->key() == Qt::Key_F2 && !event->isAutoRepeat()) {
        accept();
        return;
    }
    QDialog::keyReleaseEvent(event);
}
