#pragma once
// ランキング - Zorvak: the loaded stage's table on the board, not modal. The
// top players with their places, names, times and dates, and the player's own
// line (marked, and below the rest when it is not among them); a run chosen in
// it is kept as the stage's rival (ライバルにする) or replayed (再生). It shows
// what the game's view holds (GameView::boardTable), so it follows the loaded
// stage, and tells the game when it closes.
#include "board_client.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

class BoardWindow final : public QWidget {
    Q_OBJECT
public:
    static inline const QString Caption = QStringLiteral("ランキング - Zorvak");

    explicit BoardWindow(QWidget* parent);

    // Shows the table and the board's last word; touches the widgets only when they changed.
    void showTable(const BoardTable& table, const QString& status);
    // The run of the chosen line (its name on the board); empty when none is chosen.
    QString chosenRun() const;

    QLabel* heading = nullptr;
    QTableWidget* lines = nullptr;
    QPushButton* rivalButton = nullptr;
    QPushButton* replayButton = nullptr;
    QPushButton* refreshButton = nullptr;
    QLabel* note = nullptr;   // what happened to the table or a run of it
    QLabel* status = nullptr; // the board's answer to the last send
    // Each table as it is put on screen, as a line (VEXIL_BOARD_LOG).
    std::function<void(const QString& line)> log;

signals:
    void rivalChosen(const QString& run);
    void replayChosen(const QString& run);
    void refreshChosen();
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fill(const BoardTable& table);
    void chooseButtons();

    BoardTable shown_;
    bool filled_ = false;
    bool filling_ = false; // the window itself is choosing a line
    QString playerRun_;    // the run of the line the player chose (none: the best line is chosen)
};
