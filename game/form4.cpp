#include "form4.h"

#include "window.h"

#include <QLabel>
#include <QPushButton>

Form4::Form4(bool hiddenMode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setUpDialog(*this, QStringLiteral("Zorvakについて"), QRect(90, 99, 397, 243), QColor(0, 255, 0));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(24, 24, 36, 36);
    Image1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Image1->setLineWidth(2);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(QPixmap(QStringLiteral(":/pictures/about.png")));

    Label1 = new QLabel(QStringLiteral("Zorvak v2.0"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(88, 24, 265, 33);
    Label1->setFont(gameFont(21.75, true, true, true));
    Label1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Label1->setLineWidth(1);
    Label1->setAutoFillBackground(true);
    QPalette cyan = Label1->palette();
    cyan.setColor(QPalette::Window, QColor(0, 255, 255));
    Label1->setPalette(cyan);

    Label3_1 = new QLabel(QStringLiteral("裏技開放中"), this);
    Label3_1->setObjectName(QStringLiteral("Label3_1"));
    Label3_1->setGeometry(24, 144, 353, 33);
    Label3_1->setFont(gameFont(18, true));
    Label3_1->setAlignment(Qt::AlignCenter);
    Label3_1->setVisible(hiddenMode);

    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(160, 200, 73, 25);
    Command1->setFont(gameFont(14.25));
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
}
