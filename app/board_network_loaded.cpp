/*
 * Loads the network module only when the first request is sent. The first call looks up the
 * module's factory entry once. Every request then goes to the network that factory made, or, if
 * the lookup failed, to a zero-delay timer that answers with an error naming the load error.
 */
#include "board_network_loaded.h"

#include "modules.h"

#include <QTimer>

LoadedBoardNetwork::LoadedBoardNetwork(QString modules) : folder_(modules.isEmpty() ? moduleFolder() : modules) {}

LoadedBoardNetwork::~LoadedBoardNetwork() = default;

void LoadedBoardNetwork::send(const BoardRequest& request, Done done)
{
    // looked_ makes the load a single attempt: a failed load is never retried, so error_ keeps its
    // message for every later request.
    if (!looked_) {
        looked_ = true;
        LoadedModule module = loadModule(folder_, QStringLiteral("zorvak-network"));
        if (auto* make = reinterpret_cast<MakeBoardNetwork*>(module.entry(MakeBoardNetworkEntry)))
            real_.reset(make([this] { if (afterAnswer) afterAnswer(); },
                             [this](const QString& line) { if (log) log(line); }));
        else
            error_ = module.error;
    }
    if (real_) {
        real_->send(request, std::move(done));
        return;
    }
    // Because the timer's context is answers_, a pending answer is dropped with this object, and
    // done never runs inside send() itself.
    QTimer::singleShot(0, &answers_, [this, done = std::move(done), url = request.url] {
        BoardReply none;
        none.error = QStringLiteral("通信の部品を読み込めません (%1)").arg(error_);
        if (log)
            log(QStringLiteral("board %1 -> no answer: %2").arg(url.toString(), none.error));
        done(none);
        if (afterAnswer)
            afterAnswer();
    });
}
