#pragma once
// The game's way to the board as the window holds it. Qt Network and what it
// brings (Kerberos, proxy lookup) are in the module libzorvak-network.so
// (board_network_qt.h), loaded when the first request is sent: a game that
// never talks to a board never loads them. Without the module every request
// ends as no answer, from the event loop as any other, saying why.
#include "board_network.h"

#include <QObject>
#include <functional>
#include <memory>

class LoadedBoardNetwork final : public BoardNetwork {
public:
    // modules: the folder of the modules (moduleFolder() when empty).
    explicit LoadedBoardNetwork(QString modules = {});
    // Requests still under way are dropped: their answers never come.
    ~LoadedBoardNetwork() override;

    void send(const BoardRequest& request, Done done) override;

    // Runs after each answer has been handed over (the window shows what it changed).
    std::function<void()> afterAnswer;
    // Each request's outcome as a line, for a log (VEXIL_BOARD_LOG).
    std::function<void(const QString& line)> log;
    // Whether the module has been loaded.
    bool loaded() const { return real_ != nullptr; }

private:
    QString folder_;
    std::unique_ptr<BoardNetwork> real_;
    bool looked_ = false;
    QString error_;
    QObject answers_; // the context of answers made here: none comes once this has gone
};

// The module's entry: the network over Qt Network, owned by the caller, with
// what it runs after each answer and where it logs.
using MakeBoardNetwork = BoardNetwork*(std::function<void()> afterAnswer,
                                       std::function<void(const QString&)> log);
inline constexpr char MakeBoardNetworkEntry[] = "zorvakMakeBoardNetwork";
