#include "form5.h"

#include "window.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

ColourShape::ColourShape(Colour fill, QWidget* parent) : QFrame(parent), fill_(fill) {}

void ColourShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(Qt::black);
    p.setBrush(toQColor(fill_));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

Form5::Form5(Colour start, Colour goal, Colour path, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setUpDialog(*this, QStringLiteral("色の確認"), QRect(147, 134, 311, 215));

    const QString names[3] = {QStringLiteral("スタート地点の色"), QStringLiteral("ゴール地点の色"),
                              QStringLiteral("通過部分の色")};
    const Colour fills[3] = {start, goal, path};
    for (int i = 0; i < 3; ++i) {
        Label1[i] = new QLabel(names[i], this);
        Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        Label1[i]->setGeometry(8, 16 + 56 * i, 185, 33);
        Label1[i]->setFont(gameFont(14.25));
        Label1[i]->setAlignment(Qt::AlignCenter);
        Shape1[i] = new ColourShape(fills[i], this);
        Shape1[i]->setObjectName(QStringLiteral("Shape1_%1").arg(i));
        Shape1[i]->setGeometry(200, 8 + 56 * i, 97, 49);
    }

    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(104, 176, 105, 33);
    Command1->setFont(gameFont(12));
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
}

void Form5::keyPressEvent(QKeyEvent* event)
{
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
