#pragma once
// The windows' look, one home for the game's window and dialogs, the chooser
// and Tessura: their fonts by what they show, a dialog's caption, place and
// size, and the labels and buttons the windows are laid out with in pixels.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QWidget;

enum FontStyle { Plain = 0, Bold = 1, Italic = 2, Underlined = 4 };

// "ＭＳ Ｐゴシック" with the Japanese families that stand in for it (those of
// them that are installed, in that order), at a size given in points, set in
// pixels at 96 pixels an inch (14.25 points are 19 pixels), so text keeps its
// place in the pixel layout whatever the screen's dots per inch. style:
// FontStyle bits.
QFont pixelFont(double points, int style = Plain);

// The fonts, by what they show.
QFont textFont();        // the dialogs' lines and buttons, Tessura's labels
QFont smallTextFont();   // the colour check's OK, Tessura's limit caption
QFont listFont();        // the chooser's file list
QFont noticeFont();      // a line of notice: the chooser's, Tessura's status line, the heat map's legend
QFont statisticsFont();  // the statistics window
QFont failureMarkFont(); // the word beside the failure mark
QFont panelTextFont();   // the game's side panel: 制限時間, 最高記録 and their values
QFont panelClockFont();  // the run's clock on the side panel
QFont goSignFont();      // "Go!"
QFont aboutTitleFont();  // the about dialog's title
QFont aboutNoteFont();   // the about dialog's hidden-mode note

// The menus' font: the game's typeface at the desktop's size. Their Latin letters, mnemonics and shortcuts are
// drawn in the same typeface as the kana and kanji beside them, and the
// menus' text is looked up in one font rather than found, script by script,
// in the fonts that stand in for one without Japanese.
QFont menuFont(const QFont& desktop);
// The menu bars' and menus' font from here on is menuFont of the
// application's: set once the application object exists, before any menu.
void useGameTypefaceInMenus();

// Caption, screen position and fixed client size of a dialog, and its
// background colour when one is given.
void setUpDialog(QDialog& dialog, const QString& caption, const QRect& client, const QColor& background = QColor());

// A widget filled with its own background colour.
void setBackground(QWidget& widget, const QColor& colour);
// The colour of a widget's text.
void setTextColour(QWidget& widget, const QColor& colour);

// A label laid out in pixels: object name, text, place, font and alignment.
QLabel* addLabel(QWidget* parent, const QString& name, const QString& text, const QRect& geometry, const QFont& font,
                 Qt::Alignment alignment);
// A picture laid out in pixels: a label showing the picture file or resource.
QLabel* addPicture(QWidget* parent, const QString& name, const QRect& geometry, const QString& picture);
// A push button laid out in pixels; isDefault makes it the one Enter presses.
QPushButton* addButton(QWidget* parent, const QString& name, const QString& text, const QRect& geometry,
                       const QFont& font, bool isDefault);
