#pragma once
// The board (zorvakboard) as the game uses it: the player's name on it, the
// best runs sent there, a course's table, and runs fetched from it.
//
// Everything goes through the BoardNetwork port, asynchronously: a call starts
// what it needs and returns; each answer comes back from the event loop and
// moves things on, and the game shows the outcome as a line beside the course
// (status) without stopping play.
//
// Sending: a run is put in the outbox (board_outbox.h) first, then sent. With
// no token for the name yet, the name is registered first and its token kept
// in Board.key (board_keys.h). A run of a course the board does not know is
// followed by the course's picture, then sent again. A run of the player's own
// course goes as a copy whose key is only the course's file name, never the
// path on the player's machine. What the board answers for good (ranked,
// refused) takes the run out of the outbox; no answer, a busy board or too
// many sends keep it there and it is sent again later (at the next start,
// after a pause that grows while the board stays away, or at once when the
// board answers anything again).
#include "board_keys.h"
#include "board_network.h"
#include "board_outbox.h"
#include "bestrunfile.h"
#include "prompt.h"

#include <QImage>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class Settings;

// One player's line of a course's table on the board.
struct BoardEntry {
    int rank = 0;
    QString name;
    int hundredths = 0;
    qint64 dateMs = -1; // when the run was played, ms since 1970 (UTC); -1 when not given
    QString run;        // the run's name on the board (64 hex digits)
    bool operator==(const BoardEntry&) const = default;
};

// A course's table as the table window shows it.
struct BoardTable {
    enum class State {
        Closed,     // the window is not open
        Off,        // no board is set
        Loading,    // asked, no answer yet
        Shown,      // as the board answered
        NotOnBoard, // the board does not know the course yet
        Failed,     // no answer, or one the game cannot use (note says which)
    };
    State state = State::Closed;
    QString stage;                 // the stage it is for (its best-time key)
    QString course;                // the course's checksum
    std::vector<BoardEntry> top;   // fastest first
    std::optional<BoardEntry> own; // the player's own line, wherever it stands
    int players = 0;
    QString note; // what went wrong, or what was done with a run of it
    bool operator==(const BoardTable&) const = default;
};

// The address requests go to: http or https, a host, perhaps a port and a
// path; none for an empty text (no board) or one that is no such address
// (*why says why).
std::optional<QUrl> boardAddress(const QString& text, QString* why);
// What is wrong with a name for the board and the settings file (empty: nothing).
QString boardNameProblem(const QString& name);
// The copy of a best run that goes to the board: for a course of the player's
// own, its key is the course's file name alone (the full path on the player's
// machine often names the user); a built-in stage's key is its name already.
BestRun boardCopyOf(const BestRun& run, bool builtin);
// A course picture as the board takes it (BMP), with the pixels the game played on.
QByteArray boardPictureOf(const QImage& picture);

class BoardClient {
public:
    static constexpr int TopCount = 20;
    // The pause before a run the board did not take is sent again: from the
    // first, doubled while it stays away, up to the last (seconds).
    static constexpr double FirstRetry = 30, LongestRetry = 600;

    struct Hooks {
        // The status or the table changed, outside any call of the game.
        std::function<void()> changed;
        // The board would not register the name: why, to tell the player
        // before the settings are shown again.
        std::function<void(const QString& why)> nameRefused;
        // Something the player must read (a token that could not be kept).
        std::function<void(const QString& text)> tell;
    };

    BoardClient(Settings& settings, Clock& clock);
    ~BoardClient();
    BoardClient(const BoardClient&) = delete;
    BoardClient& operator=(const BoardClient&) = delete;

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    // The network from now on (none: nothing is sent); what waits goes once it is there.
    void setNetwork(BoardNetwork* network);
    // The folder of the settings file, where Board.key and Outbox/ live.
    void setFolder(const QString& settingsFolder);
    // Where the player's tokens are kept.
    QString keyFile() const { return keys_.path(); }

    // ---- settings ----
    BoardChoices choices() const;
    // Checks what the player filled in and stores it: empty, or what is wrong
    // (nothing is stored then).
    QString choose(const BoardChoices& choices);
    std::optional<QUrl> address() const;
    // An address and a name are set: runs can be sent.
    bool canSend() const;
    bool autoSend() const;

    // ---- sending ----
    // Puts the stage's best run in the outbox and sends what waits. builtin: a
    // built-in stage; otherwise the course's picture goes with it.
    void send(const QString& stage, const BestRun& run, const QImage& picture, bool builtin);
    // After start-up: sends what an earlier session left waiting.
    void start();
    // The retry clock's tick (GameClock::Board): sends again once its time has come.
    void tick();
    // Something waits for its time to be sent again.
    bool wantsTicks() const;
    bool sending() const { return job_.has_value(); }
    // The outcome of the last send, short (the line beside the course) and whole.
    const QString& status() const { return status_; }
    const QString& statusDetail() const { return detail_; }
    int waitingCount() const;

    // ---- the table ----
    // Shows the course's table (asks the board for it).
    void showTable(const QString& stage, const QByteArray& courseSum);
    void closeTable();
    bool tableOpen() const { return table_.state != BoardTable::State::Closed; }
    const BoardTable& table() const { return table_; }
    void setTableNote(const QString& note) { table_.note = note; }

    // ---- runs on the board ----
    // Fetches a run's file by its name on the board; done gets its bytes, or
    // none with the reason.
    using Fetched = std::function<void(const std::optional<QByteArray>& bytes, const QString& why)>;
    void fetchRun(const QString& run, Fetched done);

private:
    struct Job {
        OutboxEntry entry;
        QString label;        // the stage as the player knows it
        int hundredths = 0;   // the run's time
        enum class Step { Register, Run, Course } step = Step::Run;
        bool registered = false; // a token was asked for during this job
        bool pictureSent = false;
        bool named = true;     // the course's name goes with its picture
        bool replaced = false; // a newer run of the course was put in meanwhile
    };

    void request(BoardRequest r, std::function<void(const BoardReply&)> then);
    QUrl endpoint(const QString& path, const QString& query = QString()) const;
    void pump();
    void startJob(QString course); // by value: it may leave waiting_ meanwhile
    void step();
    void registerName();
    void sendRun();
    void sendCourse();
    void onRegistered(const BoardReply& reply);
    void onRun(const BoardReply& reply);
    void onCourse(const BoardReply& reply);
    // The job is over: done (its entry out) or not (left to wait).
    void finish(bool sentForGood);
    // No answer, or a board that cannot take it now: the job waits.
    void waitAndRetry(const BoardReply& reply, const QString& what);
    // The board answered something: what waits may go now.
    void boardAnswered();
    void tellStatus(const QString& shortText, const QString& whole);
    std::optional<QString> token() const;
    void changed();
    void askTable();

    Settings& settings_;
    Clock& clock_;
    Hooks hooks_;
    BoardNetwork* network_ = nullptr;
    BoardKeys keys_;
    BoardOutbox outbox_;
    bool started_ = false;

    std::optional<Job> job_;
    QStringList waiting_;       // courses waiting, in order
    bool paused_ = false;       // a refused name: until the settings change or the player sends
    std::optional<double> retryAt_;
    double retryPause_ = 0;
    QString sessionToken_;      // a token that could not be kept in Board.key
    std::map<QString, OutboxEntry> unsaved_; // runs the outbox could not keep, sent from memory
    QString status_, detail_;

    BoardTable table_;
    int tableSerial_ = 0;
    int tableWaiting_ = 0;
    // Callbacks check it: none runs once the client has gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
