#pragma once
// The colour check: the start, goal and path colours of the loaded course.
// It has no close box; OK, Enter or letting go of F2 closes it, so holding F2 on
// the game window shows the colours for as long as the key is held, whatever
// the key's auto-repeat. Escape does nothing.
#include "colour.h"

#include <QDialog>
#include <QTimer>
#include <functional>
#include <optional>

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

    // Whether the key of a release event is still held (held_keys.h: the X
    // server's key map); nothing when it cannot be told.
    std::function<std::optional<bool>(const QKeyEvent&)> keyStillHeld;
    // When the key's state cannot be told, how long a release of F2 waits for
    // the press that follows it when it is one of a repeat pair.
    static constexpr int RepeatPairMs = 60;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QTimer letGo_; // closes the check unless a repeat's press comes first
};
