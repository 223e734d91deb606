#pragma once
// ランキングの設定: the board's address (empty: no board), the player's name
// on it and whether new best runs are sent as they are kept, with a note on
// what to change when the dialog opens again (a name taken, an address that is
// none). OK hands what was filled in to the game, which checks and stores it.
#include "prompt.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class BoardSettingsDialog final : public QDialog {
    Q_OBJECT
public:
    static inline const QString Caption = QStringLiteral("ランキングの設定");

    BoardSettingsDialog(const BoardChoices& values, const QString& note, const QString& keyFile, QWidget* parent);

    // What the player filled in.
    BoardChoices choices() const;

    QLineEdit* address = nullptr;
    QLineEdit* name = nullptr;
    QCheckBox* autoSend = nullptr;
    QLabel* note = nullptr;
    QPushButton* okButton = nullptr;
};
