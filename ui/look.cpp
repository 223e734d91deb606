#include "look.h"

#include <QDialog>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>

QFont pixelFont(double points, int style)
{
    QFont f;
    f.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
    f.setPixelSize(qRound(points * 96.0 / 72.0));
    f.setBold(style & Bold);
    f.setItalic(style & Italic);
    f.setUnderline(style & Underlined);
    return f;
}

QFont textFont()
{
    return pixelFont(14.25);
}

QFont smallTextFont()
{
    return pixelFont(12);
}

QFont listFont()
{
    return pixelFont(11.25);
}

QFont noticeFont()
{
    return pixelFont(9);
}

QFont statisticsFont()
{
    return pixelFont(10.5);
}

QFont failureMarkFont()
{
    return pixelFont(10.5, Bold);
}

QFont panelTextFont()
{
    return pixelFont(18, Bold);
}

QFont panelClockFont()
{
    return pixelFont(48, Bold);
}

QFont goSignFont()
{
    return pixelFont(72, Bold);
}

QFont aboutTitleFont()
{
    return pixelFont(21.75, Bold | Italic | Underlined);
}

QFont aboutNoteFont()
{
    return pixelFont(18, Bold);
}

void setUpDialog(QDialog& dialog, const QString& caption, const QRect& client, const QColor& background)
{
    dialog.setWindowTitle(caption);
    dialog.setGeometry(client);
    dialog.setFixedSize(client.size());
    if (background.isValid())
        setBackground(dialog, background);
}

void setBackground(QWidget& widget, const QColor& colour)
{
    widget.setAutoFillBackground(true);
    QPalette p = widget.palette();
    p.setColor(QPalette::Window, colour);
    widget.setPalette(p);
}

void setTextColour(QWidget& widget, const QColor& colour)
{
    QPalette p = widget.palette();
    p.setColor(QPalette::WindowText, colour);
    widget.setPalette(p);
}

QLabel* addLabel(QWidget* parent, const QString& name, const QString& text, const QRect& geometry, const QFont& font,
                 Qt::Alignment alignment)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setFont(font);
    label->setAlignment(alignment);
    return label;
}

QLabel* addPicture(QWidget* parent, const QString& name, const QRect& geometry, const QString& picture)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setPixmap(QPixmap(picture));
    return label;
}

QPushButton* addButton(QWidget* parent, const QString& name, const QString& text, const QRect& geometry,
                       const QFont& font, bool isDefault)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setFont(font);
    button->setDefault(isDefault);
    return button;
}
