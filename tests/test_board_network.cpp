// The game's requests over Qt Network (QtBoardNetwork) against a small HTTP
// server of the test's own on 127.0.0.1: what is sent, what comes back, and
// every way an answer can fail to come (silence, a closed port, an answer too
// large, a redirect, the network gone while a request is under way). Every
// wait is bounded.
#include "board_network_loaded.h"
#include "board_network_qt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Takes connections on a loopback port; once a request has come whole (its
// head and its Content-Length of body), answers it with respond(request), or
// keeps silent when there is no respond.
class TinyServer : public QObject {
public:
    std::function<QByteArray(const QByteArray&)> respond;
    QByteArrayList requests;
    int connections = 0;

    TinyServer()
    {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections;
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    qsizetype length = 0;
                    for (const QByteArray& line : buffer->left(end).split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    if (buffer->size() < end + 4 + length)
                        return;
                    requests << *buffer;
                    if (respond) {
                        socket->write(respond(*buffer));
                        socket->disconnectFromHost();
                    }
                });
            }
        });
    }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }

private:
    QTcpServer server_;
};

QByteArray answer(const QByteArray& status, const QByteArray& body, const QByteArray& headers = {})
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

// Sends and waits (at most `patience` ms) for the answer.
struct Outcome {
    std::optional<BoardReply> reply;
    bool answeredInside = false;
    qint64 ms = 0;
};
Outcome sendAndWait(BoardNetwork& network, const BoardRequest& r, int patience = 10000)
{
    auto outcome = std::make_shared<Outcome>();
    bool inside = true;
    QElapsedTimer took;
    took.start();
    network.send(r, [outcome, &inside, &took](const BoardReply& reply) {
        outcome->reply = reply;
        outcome->answeredInside = inside;
        outcome->ms = took.elapsed();
    });
    inside = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->reply.has_value(); }, patience));
    return *outcome;
}

} // namespace

TEST(QtBoardNetwork, SendsTheRequestAndHandsBackStatusBodyAndRetryAfterFromTheEventLoop)
{
    TinyServer server;
    server.respond = [](const QByteArray&) {
        return answer("429 Too Many Requests", R"({"code":"rate-limit"})", "Retry-After: 7\r\n");
    };
    QtBoardNetwork network;
    int after = 0;
    network.afterAnswer = [&] { ++after; };
    BoardRequest r;
    r.method = BoardRequest::Method::Post;
    r.url = server.url(QStringLiteral("/api/runs"));
    r.body = QByteArray("ZVXR\0\1\2", 7);
    r.contentType = "application/octet-stream";
    r.bearer = QByteArray(64, 'a');
    const Outcome o = sendAndWait(network, r);
    ASSERT_TRUE(o.reply);
    EXPECT_FALSE(o.answeredInside);
    EXPECT_EQ(o.reply->status, 429);
    EXPECT_EQ(o.reply->body, R"({"code":"rate-limit"})");
    EXPECT_EQ(o.reply->retryAfter, 7);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(network.underWay(), 0);
    ASSERT_EQ(server.requests.size(), 1);
    const QByteArray sent = server.requests[0];
    EXPECT_TRUE(sent.startsWith("POST /api/runs HTTP/1.1\r\n"));
    EXPECT_TRUE(sent.contains("\r\nAuthorization: Bearer " + QByteArray(64, 'a') + "\r\n"));
    EXPECT_TRUE(sent.toLower().contains("\r\ncontent-type: application/octet-stream\r\n"));
    EXPECT_TRUE(sent.endsWith(QByteArray("\r\n\r\nZVXR\0\1\2", 11)));

    // A GET carries no token unless given, and no body.
    server.respond = [](const QByteArray&) { return answer("200 OK", "[]"); };
    BoardRequest get;
    get.url = server.url(QStringLiteral("/api/courses/x/runs?limit=20"));
    const Outcome g = sendAndWait(network, get);
    ASSERT_TRUE(g.reply);
    EXPECT_EQ(g.reply->status, 200);
    EXPECT_EQ(g.reply->retryAfter, -1);
    EXPECT_TRUE(server.requests[1].startsWith("GET /api/courses/x/runs?limit=20 HTTP/1.1\r\n"));
    EXPECT_FALSE(server.requests[1].contains("Authorization"));
}

// No answer, in each of its ways: each ends as no answer with its reason.
TEST(QtBoardNetwork, EveryWayAnAnswerFailsToComeEndsAsNoAnswer)
{
    QtBoardNetwork network;
    {
        SCOPED_TRACE("a board that takes the connection and never answers");
        TinyServer silent;
        BoardRequest r;
        r.url = silent.url(QStringLiteral("/api/health"));
        r.timeoutMs = 400;
        const Outcome o = sendAndWait(network, r);
        ASSERT_TRUE(o.reply);
        EXPECT_EQ(o.reply->status, 0);
        EXPECT_TRUE(o.reply->timedOut);
        EXPECT_FALSE(o.reply->error.isEmpty());
        EXPECT_GE(o.ms, 300);
        EXPECT_LT(o.ms, 5000);
        EXPECT_EQ(silent.requests.size(), 1);
    }
    {
        SCOPED_TRACE("a port nobody listens on");
        quint16 port = 0;
        {
            QTcpServer closed;
            ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
            port = closed.serverPort();
        }
        BoardRequest r;
        r.url = QUrl(QStringLiteral("http://127.0.0.1:%1/api/health").arg(port));
        const Outcome o = sendAndWait(network, r);
        ASSERT_TRUE(o.reply);
        EXPECT_EQ(o.reply->status, 0);
        EXPECT_FALSE(o.reply->timedOut);
        EXPECT_FALSE(o.reply->error.isEmpty());
        EXPECT_LT(o.ms, 5000);
    }
    {
        SCOPED_TRACE("an answer larger than its limit");
        TinyServer big;
        big.respond = [](const QByteArray&) { return answer("200 OK", QByteArray(2 * 1024 * 1024, 'x')); };
        BoardRequest r;
        r.url = big.url(QStringLiteral("/api/courses"));
        r.largestAnswer = 64 * 1024;
        const Outcome o = sendAndWait(network, r);
        ASSERT_TRUE(o.reply);
        EXPECT_EQ(o.reply->status, 0);
        EXPECT_TRUE(o.reply->body.isEmpty());
        EXPECT_FALSE(o.reply->error.isEmpty());
    }
    {
        SCOPED_TRACE("a redirect, with a token: not followed");
        TinyServer moved;
        TinyServer elsewhere;
        elsewhere.respond = [](const QByteArray&) { return answer("200 OK", "{}"); };
        const QByteArray to = elsewhere.url(QStringLiteral("/api/runs")).toEncoded();
        moved.respond = [to](const QByteArray&) { return answer("307 Temporary Redirect", "", "Location: " + to + "\r\n"); };
        BoardRequest r;
        r.method = BoardRequest::Method::Post;
        r.url = moved.url(QStringLiteral("/api/runs"));
        r.bearer = QByteArray(64, 'a');
        const Outcome o = sendAndWait(network, r);
        ASSERT_TRUE(o.reply);
        EXPECT_EQ(o.reply->status, 307);
        EXPECT_EQ(elsewhere.connections, 0);
    }
    EXPECT_EQ(network.underWay(), 0);
}

// The network going (the game's window closing) drops what is under way: no answer ever comes.
TEST(QtBoardNetwork, RequestsUnderWayWhenTheNetworkGoesNeverAnswer)
{
    TinyServer silent;
    auto network = std::make_unique<QtBoardNetwork>();
    bool answered = false;
    BoardRequest r;
    r.url = silent.url(QStringLiteral("/api/health"));
    r.timeoutMs = 200;
    network->send(r, [&](const BoardReply&) { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.requests.size() == 1; }, 5000));
    EXPECT_EQ(network->underWay(), 1);
    network.reset();
    // Longer than the request's timeout: had it been kept, it would have ended by now.
    QTest::qWait(600);
    EXPECT_FALSE(answered);
}

// The window's network: Qt Network is in a module loaded with the first
// request. Without the module a request still ends, from the event loop, as no
// answer that says why.
TEST(LoadedBoardNetwork, LoadsTheModuleWithTheFirstRequestAndWithoutItEndsEveryRequestAsNoAnswerSayingWhy)
{
    TinyServer server;
    server.respond = [](const QByteArray&) { return answer("200 OK", "[]"); };
    BoardRequest get;
    get.url = server.url(QStringLiteral("/api/courses"));

    LoadedBoardNetwork network(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/zorvak"));
    int after = 0;
    QStringList logged;
    network.afterAnswer = [&] { ++after; };
    network.log = [&](const QString& line) { logged << line; };
    EXPECT_FALSE(network.loaded());
    const Outcome o = sendAndWait(network, get);
    ASSERT_TRUE(o.reply);
    EXPECT_TRUE(network.loaded());
    EXPECT_FALSE(o.answeredInside);
    EXPECT_EQ(o.reply->status, 200);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(logged.size(), 2); // sent, answered
    EXPECT_EQ(server.requests.size(), 1);

    QTemporaryDir empty;
    LoadedBoardNetwork none(empty.path());
    int noneAfter = 0;
    none.afterAnswer = [&] { ++noneAfter; };
    const Outcome n = sendAndWait(none, get);
    ASSERT_TRUE(n.reply);
    EXPECT_FALSE(n.answeredInside);
    EXPECT_FALSE(n.reply->answered());
    EXPECT_TRUE(n.reply->error.contains(QStringLiteral("libzorvak-network.so"))) << n.reply->error.toStdString();
    EXPECT_FALSE(none.loaded());
    EXPECT_EQ(noneAfter, 1);
    EXPECT_EQ(server.requests.size(), 1);
    // A request after that fails the same way, without trying again.
    EXPECT_FALSE(sendAndWait(none, get).reply->answered());
}
