/*
 * Builds the fonts and widgets that the pixel-laid-out windows use. Each sized font comes from
 * pixelFont, which sets a fixed pixel size and the Japanese family list that japaneseFamilies
 * works out once by asking fontconfig which families are installed. menuFont keeps the desktop's
 * size and swaps in that family list. The remaining helpers set palettes, geometry, object names
 * and fonts on dialogs, labels, pictures and buttons.
 */
#include "look.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <fontconfig/fontconfig.h>

namespace {

// Whether fontconfig has a font of this family (by any of its names).
bool installed(const QString& family)
{
    // Asks fontconfig for fonts matching the family alone, and any match counts as installed; the
    // pattern, object set and font set are all freed before returning.
    FcPattern* pattern = FcPatternCreate();
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    // A null configuration makes fontconfig use its current one.
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    const bool found = fonts && fonts->nfont > 0;
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

// "ＭＳ Ｐゴシック" and the families that stand in for it, those installed:
// Qt looks a family that is not installed up among fontconfig's substitutes for
// it, script by script, before it tries the next one in the list (a few
// milliseconds at every start, for nothing). With none of them installed, all
// are asked for, and fontconfig's substitutes are used.
QStringList japaneseFamilies()
{
    // The lambda runs only on the first call, so fontconfig is asked once per run and fonts
    // installed later are not seen.
    static const QStringList families = [] {
        const QStringList all{QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                              QStringLiteral("Noto Sans CJK JP")};
        QStringList found;
        for (const QString& family : all)
            if (installed(family))
                found << family;
        return found.isEmpty() ? all : found;
    }();
    return families;
}

} // namespace

QFont pixelFont(double points, int style)
{
    QFont f;
    f.setFamilies(japaneseFamilies());
    // Points become pixels at 96 an inch, then rounded: 12 points give 16 pixels, 10.5 give 14, 18
    // give 24, and 21.75 give 29.
    f.setPixelSize(qRound(points * 96.0 / 72.0));
    // style is a set of bits tested one by one, so Bold | Italic sets both.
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

QFont menuFont(const QFont& desktop)
{
    // Keeps the desktop font's size and weight and replaces only its families.
    QFont f = desktop;
    f.setFamilies(japaneseFamilies());
    return f;
}

void useGameTypefaceInMenus()
{
    const QFont font = menuFont(QApplication::font());
    // A font set by class name applies to widgets of that class made afterwards.
    QApplication::setFont(font, "QMenuBar");
    QApplication::setFont(font, "QMenu");
}

void setUpDialog(QDialog& dialog, const QString& caption, const QRect& client, const QColor& background)
{
    dialog.setWindowTitle(caption);
    // The rectangle is the client area; the fixed size then stops the user resizing the dialog.
    dialog.setGeometry(client);
    dialog.setFixedSize(client.size());
    // The default, invalid colour leaves the dialog's palette as it is.
    if (background.isValid())
        setBackground(dialog, background);
}

void setBackground(QWidget& widget, const QColor& colour)
{
    // Auto-fill makes the widget paint the palette's Window colour behind its contents.
    widget.setAutoFillBackground(true);
    // A copy of the widget's own palette is changed, so its other colour roles stay as they were.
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
    // A picture that cannot be loaded gives a null pixmap, and the label shows nothing.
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
    // Enter presses a default button only when the button is in a dialog.
    button->setDefault(isDefault);
    return button;
}
