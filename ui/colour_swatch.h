#pragma once
// A rectangle filled with one colour and outlined in black: the game's colour
// check and Tessura's picked and legend colours.
#include "colour.h"

#include <QWidget>

class ColourSwatch final : public QWidget {
    Q_OBJECT
public:
    explicit ColourSwatch(QWidget* parent, Colour colour = Black);
    void setColour(Colour colour);
    Colour colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Colour colour_;
};
