// The module libzorvak-network.so: the game's requests to a board over Qt Network.
#include "board_network_loaded.h"
#include "board_network_qt.h"

extern "C" Q_DECL_EXPORT BoardNetwork* zorvakMakeBoardNetwork(std::function<void()> afterAnswer,
                                                              std::function<void(const QString&)> log)
{
    auto* network = new QtBoardNetwork;
    network->afterAnswer = std::move(afterAnswer);
    network->log = std::move(log);
    return network;
}
