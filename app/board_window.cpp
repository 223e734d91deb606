/*
 * Shows one board table as a heading, a four-column table of lines, a note and a status line, and
 * touches only what changed. showTable() refills only when the new table differs from the last one
 * shown. fill() then rebuilds every row, appends the player's own line when it is not among the
 * top, and restores the selection. Each row's items carry the run in Qt::UserRole, and chosenRun()
 * reads it from the selection. The rival and replay buttons act on that run and are enabled only
 * while one is chosen. filling_ separates the window's own selections from the player's, so
 * playerRun_ records only what the player picked.
 */
#include "board_window.h"

#include "course.h"
#include "look.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>

namespace {

// Column indexes; Columns is their count, used for the table's width and for each row's cells
// array.
enum Column { Place, Name, Time, Date, Columns };

QString seconds(int hundredths)
{
    // Hundredths become seconds with two decimals: 1234 gives 12.34 followed by the seconds
    // suffix.
    return QString::number(hundredths / 100.0, 'f', 2) + QStringLiteral("秒");
}

QString dateText(qint64 ms)
{
    // A negative time means no date and gives an empty cell; otherwise the milliseconds since the
    // epoch are shown in local time.
    return ms < 0 ? QString() : QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

// A stage as the heading names it: a built-in stage by its name, a course by its file name.
QString stageName(const QString& stage)
{
    // A built-in course name is shown as it is. Any other stage is a path cut to its file name,
    // falling back to the whole text when that name is empty, as for a path ending in a slash.
    if (builtinCourseNamed(stage))
        return stage;
    const QString name = QFileInfo(stage).fileName();
    return name.isEmpty() ? stage : name;
}

} // namespace

BoardWindow::BoardWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("boardWindow"));
    setWindowTitle(Caption);
    setFont(statisticsFont());
    auto* layout = new QVBoxLayout(this);

    heading = new QLabel(this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setTextFormat(Qt::PlainText);
    QFont big = heading->font();
    big.setBold(true);
    // A font sized in points reports a pixelSize of -1 and gets a fixed 16 px; a pixel-sized font
    // grows by a quarter, so 12 px becomes 15.
    big.setPixelSize(big.pixelSize() > 0 ? big.pixelSize() * 5 / 4 : 16);
    heading->setFont(big);
    layout->addWidget(heading);

    lines = new QTableWidget(0, Columns, this);
    lines->setObjectName(QStringLiteral("lines"));
    lines->setHorizontalHeaderLabels(
        {QStringLiteral("順位"), QStringLiteral("名前"), QStringLiteral("タイム"), QStringLiteral("日付")});
    lines->verticalHeader()->hide();
    lines->setSelectionBehavior(QAbstractItemView::SelectRows);
    lines->setSelectionMode(QAbstractItemView::SingleSelection);
    lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Only the name column stretches; the other columns take their contents' width.
    lines->horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    lines->horizontalHeader()->setSectionResizeMode(Place, QHeaderView::ResizeToContents);
    lines->horizontalHeader()->setSectionResizeMode(Time, QHeaderView::ResizeToContents);
    lines->horizontalHeader()->setSectionResizeMode(Date, QHeaderView::ResizeToContents);
    lines->setAccessibleName(QStringLiteral("ランキング"));
    layout->addWidget(lines, 1);

    note = new QLabel(this);
    note->setObjectName(QStringLiteral("note"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* buttons = new QHBoxLayout;
    rivalButton = new QPushButton(QStringLiteral("ライバルにする(&V)"), this);
    rivalButton->setObjectName(QStringLiteral("rivalButton"));
    replayButton = new QPushButton(QStringLiteral("再生(&P)"), this);
    replayButton->setObjectName(QStringLiteral("replayButton"));
    refreshButton = new QPushButton(QStringLiteral("最新にする(&R)"), this);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    buttons->addWidget(rivalButton);
    buttons->addWidget(replayButton);
    buttons->addStretch(1);
    buttons->addWidget(refreshButton);
    layout->addLayout(buttons);

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    status->setFont(noticeFont());
    layout->addWidget(status);

    connect(rivalButton, &QPushButton::clicked, this, [this] {
        if (const QString run = chosenRun(); !run.isEmpty())
            emit rivalChosen(run);
    });
    connect(replayButton, &QPushButton::clicked, this, [this] {
        if (const QString run = chosenRun(); !run.isEmpty())
            emit replayChosen(run);
    });
    connect(refreshButton, &QPushButton::clicked, this, &BoardWindow::refreshChosen);
    connect(lines, &QTableWidget::itemSelectionChanged, this, [this] {
        // Selections made by fill() are not the player's and must not overwrite playerRun_; the
        // buttons are updated either way.
        if (!filling_)
            playerRun_ = chosenRun();
        chooseButtons();
    });
    // The table starts empty with nothing selected, so both run buttons begin disabled.
    chooseButtons();
}

void BoardWindow::showTable(const BoardTable& table, const QString& statusText)
{
    // filled_ forces the first fill even when the first table equals the default-constructed
    // shown_.
    if (!filled_ || !(table == shown_)) {
        fill(table);
        shown_ = table;
        filled_ = true;
    }
    // An empty status clears the label rather than showing the prefix alone.
    const QString said = statusText.isEmpty() ? QString() : QStringLiteral("送信: ") + statusText;
    if (status->text() != said)
        status->setText(said);
}

void BoardWindow::fill(const BoardTable& table)
{
    // The line the player chose stays chosen whenever its run is listed; else the best is.
    if (table.stage != shown_.stage)
        playerRun_.clear();
    const QString chosen = playerRun_;
    // Set for the whole refill, so the selection changes below are not taken as the player's.
    filling_ = true;
    // Cleared first, so a chosen run that is no longer listed leaves nothing selected and the best
    // line is picked below.
    lines->clearSelection();
    QString head = table.stage.isEmpty() ? QStringLiteral("ステージが読み込まれていません") : stageName(table.stage);
    // The player count and own place are added only while the table is in the Shown state.
    if (table.state == BoardTable::State::Shown && table.players > 0)
        head += QStringLiteral("　%1人").arg(table.players);
    if (table.state == BoardTable::State::Shown && table.own)
        head += QStringLiteral("　あなたは %1位").arg(table.own->rank);
    if (heading->text() != head)
        heading->setText(head);

    std::vector<BoardEntry> shown = table.top;
    // The own line is matched by run. When it is not among the top, it is appended as an extra
    // last row with its own rank.
    const bool ownAmongTop = table.own && std::any_of(shown.begin(), shown.end(), [&](const BoardEntry& e) {
                                 return e.run == table.own->run;
                             });
    if (table.own && !ownAmongTop)
        shown.push_back(*table.own);
    lines->setRowCount(int(shown.size()));
    for (int row = 0; row < int(shown.size()); ++row) {
        const BoardEntry& e = shown[std::size_t(row)];
        const bool own = table.own && e.run == table.own->run;
        const QString cells[Columns] = {QStringLiteral("%1位").arg(e.rank), e.name, seconds(e.hundredths),
                                        dateText(e.dateMs)};
        for (int c = 0; c < Columns; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Every cell of a row carries the run, so chosenRun() can read it from whichever
            // selected item comes first.
            item->setData(Qt::UserRole, e.run);
            item->setTextAlignment(c == Name ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
            if (own) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
                item->setBackground(QColor(255, 244, 190));
                item->setToolTip(QStringLiteral("あなたの記録"));
            }
            lines->setItem(row, c, item);
        }
        // When the remembered run is still listed, its row is selected again.
        if (e.run == chosen)
            lines->selectRow(row);
    }
    // Nothing chosen: the best of the table, the run to race.
    if (chosenRun().isEmpty() && !shown.empty())
        lines->selectRow(0);
    filling_ = false;
    QString says;
    switch (table.state) {
    case BoardTable::State::Loading:
        says = QStringLiteral("ランキングを読み込んでいます…");
        break;
    case BoardTable::State::Shown:
        // A shown table with no rows states that there is no record yet, replacing the table's
        // note; the other states show the note as given.
        says = shown.empty() ? QStringLiteral("このコースにはまだ記録がありません。") : table.note;
        break;
    default:
        says = table.note;
        break;
    }
    if (note->text() != says)
        note->setText(says);
    chooseButtons();
    // The log line lists each row's cells joined by spaces and the first 12 characters of the
    // chosen run.
    if (log) {
        QStringList shownLines;
        for (int row = 0; row < lines->rowCount(); ++row) {
            QStringList cells;
            for (int c = 0; c < Columns; ++c)
                cells << lines->item(row, c)->text();
            shownLines << cells.join(QLatin1Char(' '));
        }
        log(QStringLiteral("board table %1 [%2]: %3 | %4").arg(head, says, shownLines.join(QStringLiteral(" | ")))
                .arg(chosenRun().left(12)));
    }
}

QString BoardWindow::chosenRun() const
{
    const QList<QTableWidgetItem*> chosen = lines->selectedItems();
    // With whole-row single selection, every selected item belongs to the one selected row, so the
    // first item is enough.
    return chosen.isEmpty() ? QString() : chosen.first()->data(Qt::UserRole).toString();
}

void BoardWindow::chooseButtons()
{
    const bool chosen = !chosenRun().isEmpty();
    rivalButton->setEnabled(chosen);
    replayButton->setEnabled(chosen);
}

// closed is emitted after the base handler on every close event this widget receives.
void BoardWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    emit closed();
}
