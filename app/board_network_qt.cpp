/*
 * Sends board requests through a QNetworkAccessManager made on first use and turns each reply into
 * a BoardReply handed to the request's callback. send() sets the headers and starts two
 * single-shot timers held in a shared State: one is restarted on every upload or download
 * progress, the other bounds the whole request. It aborts the reply when either timer fires or the
 * download grows past the size limit. The queued finished handler reads which cut ended the
 * request, fills in the status, body and Retry-After or an error text, then logs, schedules the
 * reply's deletion, calls done and then afterAnswer. underWay_ counts requests between send() and
 * their finished handler.
 */
#include "board_network_qt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace {

// Any method other than Post or Put, Get included, yields "GET"; send() compares against that text
// to choose get() over sendCustomRequest().
QByteArray methodName(BoardRequest::Method m)
{
    switch (m) {
    case BoardRequest::Method::Post:
        return "POST";
    case BoardRequest::Method::Put:
        return "PUT";
    case BoardRequest::Method::Get:
        break;
    }
    return "GET";
}

// What ended a request that got no answer.
enum class Cut { None, Quiet, TooLong, TooLarge };

} // namespace

QtBoardNetwork::QtBoardNetwork(QObject* parent) : QObject(parent) {}

QtBoardNetwork::~QtBoardNetwork()
{
    if (manager_) {
        // The replies go with the manager; none may answer a game that has gone.
        for (QNetworkReply* reply : manager_->findChildren<QNetworkReply*>()) {
            reply->disconnect();
            reply->abort();
        }
        delete manager_;
    }
}

QNetworkAccessManager* QtBoardNetwork::manager()
{
    if (!manager_) {
        manager_ = new QNetworkAccessManager(this);
        // Redirects are answers of their own: a token never follows one elsewhere.
        manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return manager_;
}

void QtBoardNetwork::send(const BoardRequest& r, Done done)
{
    QNetworkRequest q(r.url);
    q.setRawHeader("User-Agent", QByteArrayLiteral("Zorvak/") + QCoreApplication::applicationVersion().toLatin1());
    if (!r.contentType.isEmpty())
        q.setHeader(QNetworkRequest::ContentTypeHeader, r.contentType);
    if (!r.bearer.isEmpty())
        q.setRawHeader("Authorization", "Bearer " + r.bearer);
    q.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    const QByteArray method = methodName(r.method);
    if (log)
        log(QStringLiteral("board %1 %2 sent").arg(QString::fromLatin1(method), r.url.toString()));
    // Only GET uses get(); POST and PUT send r.body through sendCustomRequest with the method's
    // name.
    QNetworkReply* reply = method == "GET" ? manager()->get(q) : manager()->sendCustomRequest(q, method, r.body);
    ++underWay_;

    struct State {
        Cut cut = Cut::None;
        QElapsedTimer took;
        QTimer quiet, whole;
    };
    // The timer handlers, both progress handlers and the finished handler all share this state, so
    // it lives as long as any of those connections holds a copy.
    auto state = std::make_shared<State>();
    state->took.start();
    // No byte for the timeout (connecting too), or the whole request too long: cut.
    for (QTimer* t : {&state->quiet, &state->whole}) {
        t->setSingleShot(true);
        connect(t, &QTimer::timeout, reply, [reply, state, t] {
            // Which timer fired decides the error: the quiet timer means no progress for
            // timeoutMs, the whole timer means the overall limit was reached.
            state->cut = t == &state->quiet ? Cut::Quiet : Cut::TooLong;
            reply->abort();
        });
    }
    state->quiet.start(r.timeoutMs);
    // The overall limit is at least LongestRequestMs: a timeoutMs of 10000 still gets 300000 ms in
    // all, while a timeoutMs above that stretches it.
    state->whole.start(std::max(r.timeoutMs, LongestRequestMs));
    const auto moved = [state] {
        // Only an active quiet timer is restarted, so progress that arrives after it fired or was
        // stopped never starts it again.
        if (state->quiet.isActive())
            state->quiet.start();
    };
    connect(reply, &QNetworkReply::uploadProgress, reply, moved);
    const qint64 largest = r.largestAnswer;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, state, moved, largest](qint64 received, qint64) {
        moved();
        // The cut == None check keeps late progress after a timeout cut from overwriting that cut
        // or aborting a second time.
        if (received > largest && state->cut == Cut::None) {
            state->cut = Cut::TooLarge;
            reply->abort();
        }
    });
    // Queued: the answer comes from the event loop, never inside send().
    connect(
        reply, &QNetworkReply::finished, this,
        [this, reply, state, done = std::move(done), what = method + ' ' + r.url.toString().toUtf8(), timeoutMs = r.timeoutMs] {
            state->quiet.stop();
            state->whole.stop();
            --underWay_;
            BoardReply answer;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // A cut request counts as no answer even if a status arrived; without a status
            // attribute no HTTP response came at all.
            if (state->cut == Cut::None && status.isValid()) {
                answer.status = status.toInt();
                answer.body = reply->readAll();
                bool ok = false;
                // Only a whole non-negative number of seconds is kept; a Retry-After given as an
                // HTTP date fails toInt and is ignored.
                const int after = reply->rawHeader("Retry-After").trimmed().toInt(&ok);
                if (ok && after >= 0)
                    answer.retryAfter = after;
            } else {
                // timedOut covers both of this class's time cuts and Qt's own timeout error, but
                // not a TooLarge cut.
                answer.timedOut = state->cut == Cut::Quiet || state->cut == Cut::TooLong
                                  || reply->error() == QNetworkReply::TimeoutError;
                switch (state->cut) {
                case Cut::Quiet:
                    // The timeout is shown in seconds: a timeoutMs of 15000 reads as 15.
                    answer.error = QStringLiteral("%1 秒待っても応答がありません").arg(timeoutMs / 1000.0);
                    break;
                case Cut::TooLong:
                    answer.error = QStringLiteral("時間がかかりすぎています");
                    break;
                case Cut::TooLarge:
                    answer.error = QStringLiteral("答えが大きすぎます");
                    break;
                case Cut::None:
                    answer.error = reply->errorString();
                    break;
                }
            }
            if (log)
                log(QStringLiteral("board %1 -> %2 (%3 ms)")
                        .arg(QString::fromUtf8(what),
                             answer.answered() ? QString::number(answer.status)
                                               : QStringLiteral("no answer: ") + answer.error)
                        .arg(state->took.elapsed()));
            reply->deleteLater();
            done(answer);
            if (afterAnswer)
                afterAnswer();
        },
        Qt::QueuedConnection);
}
