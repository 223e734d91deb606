#pragma once
// The forms' look, one home for the game's dialogs, the chooser and Tessura:
// the forms' font, a dialog's caption, place and size, and the labels and
// buttons the forms are made of.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QWidget;

// "ＭＳ Ｐゴシック" with the Japanese families that stand in for it, at the size
// the forms give in points, set in pixels at 96 pixels an inch (14.25 points are
// 19 pixels), so text keeps its place in the pixel layout whatever the screen's
// dots per inch.
QFont formFont(double points, bool bold = false, bool italic = false, bool underline = false);

// Caption, screen position and fixed client size of a dialog, and its
// background colour when one is given.
void setUpDialog(QDialog& dialog, const QString& caption, const QRect& client, const QColor& background = QColor());

// A widget filled with its own background colour.
void setBackground(QWidget& widget, const QColor& colour);
// The colour of a widget's text.
void setTextColour(QWidget& widget, const QColor& colour);

// A label of a form: object name, text, place, font and alignment.
QLabel* addLabel(QWidget* parent, const QString& name, const QString& text, const QRect& geometry, const QFont& font,
                 Qt::Alignment alignment);
// A picture of a form: a label showing the picture file or resource.
QLabel* addPicture(QWidget* parent, const QString& name, const QRect& geometry, const QString& picture);
// A push button of a form; isDefault makes it the one Enter presses.
QPushButton* addButton(QWidget* parent, const QString& name, const QString& text, const QRect& geometry,
                       const QFont& font, bool isDefault);
