#pragma once
// The game's requests to a board, made with Qt Network on the event loop: a
// request is started and send() returns at once; the answer is handed back
// from the event loop when it has come, or as none when no byte came for the
// request's timeout (connecting included), the whole request took longer than
// LongestRequest, the answer grew past its limit, or the board could not be
// reached. Redirects are not followed (a token never goes to another address).
// Nothing about the network is made before the first request.
#include "board_network.h"

#include <QObject>
#include <functional>

class QNetworkAccessManager;

class QtBoardNetwork final : public QObject, public BoardNetwork {
    Q_OBJECT
public:
    // However long bytes keep trickling in, a request ends after this.
    static constexpr int LongestRequestMs = 5 * 60 * 1000;

    explicit QtBoardNetwork(QObject* parent = nullptr);
    // Requests still under way are dropped: their answers never come.
    ~QtBoardNetwork() override;

    void send(const BoardRequest& request, Done done) override;

    // Runs after each answer has been handed over (the window shows what it changed).
    std::function<void()> afterAnswer;
    // Each request's outcome as a line, for a log (VEXIL_BOARD_LOG).
    std::function<void(const QString& line)> log;
    // Requests under way.
    int underWay() const { return underWay_; }

private:
    QNetworkAccessManager* manager();

    QNetworkAccessManager* manager_ = nullptr;
    int underWay_ = 0;
};
