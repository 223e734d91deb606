#pragma once
// The colour check: the start, goal and path colours of the loaded course.
// It has no close box; OK, Enter or letting go of F2 closes it, so holding F2 on
// the game window shows the colours for as long as the key is held. Escape does
// nothing.
#include "colour.h"

#include <QDialog>

class ColourSwatch;
class QLabel;
class QPushButton;

class ColourCheckDialog final : public QDialog {
    Q_OBJECT
public:
    ColourCheckDialog(Colour start, Colour goal, Colour path, QWidget* parent = nullptr);

    QLabel* roleNames[3] = {}; // start, goal, path
    ColourSwatch* swatches[3] = {};
    QPushButton* okButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};
