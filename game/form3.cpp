#include "form3.h"

#include "window.h"

#include <QLabel>
#include <QPushButton>

Form3::Form3(const QString& line, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setUpDialog(*this, QStringLiteral("ステージ CLEAR!!"), QRect(104, 102, 327, 251), QColor(255, 128, 0));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(48, 0, 229, 130);
    Image1->setScaledContents(true);
    Image1->setPixmap(QPixmap(QStringLiteral(":/pictures/banknotes.png")));

    Label1 = new QLabel(line, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 144, 305, 57);
    Label1->setFont(gameFont(14.25));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setWordWrap(true);
    Label1->setAutoFillBackground(true);
    QPalette green = Label1->palette();
    green.setColor(QPalette::Window, QColor(0, 255, 0));
    Label1->setPalette(green);

    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(104, 216, 121, 25);
    Command1->setFont(gameFont(14.25));
    // Not the dialog's default button: Enter presses it only while it has the focus.
    Command1->setDefault(false);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
}
