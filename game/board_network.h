#pragma once
// The port through which the game talks to a board (zorvakboard): one HTTP
// request at a time in, its answer out later. The game never waits on it: a
// request is started and the call returns; the answer is handed back from the
// event loop, never from inside send(), and always comes, as an answer of the
// board or as no answer (the board could not be reached, or did not answer in
// time). The front end's implementation uses Qt Network (app/board_network_qt.h);
// tests use a fake that holds each request until the test answers it.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>

struct BoardRequest {
    enum class Method { Get, Post, Put };
    Method method = Method::Get;
    QUrl url;
    QByteArray body;
    QByteArray contentType; // of the body
    QByteArray bearer;      // the player's token for Authorization: Bearer; empty: none
    // No byte for this long, or no connection: the request ends without an answer.
    int timeoutMs = 10000;
    // An answer longer than this is cut off and counts as none.
    qint64 largestAnswer = 1 << 20;
};

struct BoardReply {
    int status = 0;      // the HTTP status; 0 when no answer came
    QByteArray body;     // the answer's body
    int retryAfter = -1; // Retry-After in seconds, when the board gave one
    bool timedOut = false;
    QString error; // why no answer came, in the user's words

    bool answered() const { return status != 0; }
};

class BoardNetwork {
public:
    using Done = std::function<void(const BoardReply&)>;
    virtual ~BoardNetwork() = default;
    // Starts the request; done runs once, later, from the event loop.
    virtual void send(const BoardRequest& request, Done done) = 0;
};
