// The HTTP server on loopback with a stand-in service: limits on heads and
// bodies, the whole-head deadline against slow clients, bounded connections and
// queues, uploads on workers of their own, the client behind a trusted proxy,
// and a stop that answers the requests under way.
#include "http_server.h"
#include "log.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace board;
using namespace std::chrono_literals;

namespace {

// A gate a handler waits at until the test opens it (or a time passes).
class Gate {
public:
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait_for(lock, 20s, [this] { return open_; });
    }
    // Waits until n handlers wait at the gate.
    bool reached(int n)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return waiting_ >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int waiting_ = 0;
};

// Echoes what it was sent: "METHOD TARGET client=ADDRESS body=N". Uploads
// (POST /upload) wait at the gate; their body may be 1000 bytes, others none.
class Echo final : public Service {
public:
    Gate gate;
    std::size_t bodyLimit(const std::string& method, const std::string&) const override
    {
        return method == "POST" ? 1000 : 0;
    }
    bool isUpload(const std::string& method, const std::string& target) const override
    {
        return method == "POST" && target == "/upload";
    }
    Response handle(const Request& r) override
    {
        if (isUpload(r.method, r.target))
            gate.wait();
        Response response;
        response.contentType = "text/plain";
        response.body = r.method + " " + r.target + " client=" + r.client + " body=" + std::to_string(r.body.size());
        return response;
    }
};

// A server on a loopback port, run on a thread of its own.
class Running {
public:
    Running(ServerOptions options, Service& service) : server_(setUp(std::move(options)), service)
    {
        port = server_.listen();
        thread_ = std::thread([this] {
            server_.run();
            ended = true;
        });
    }
    ~Running()
    {
        server_.stop();
        if (thread_.joinable())
            thread_.join();
    }
    void stop() { server_.stop(); }
    bool waitEnded(std::chrono::milliseconds within)
    {
        const auto end = std::chrono::steady_clock::now() + within;
        while (!ended && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(10ms);
        return ended;
    }

    unsigned short port = 0;
    std::atomic<bool> ended{false};

private:
    static ServerOptions setUp(ServerOptions o)
    {
        o.address = "127.0.0.1";
        o.port = 0;
        return o;
    }
    HttpServer server_;
    std::thread thread_;
};

// A plain TCP client to 127.0.0.1.
class Client {
public:
    explicit Client(unsigned short port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Client() { ::close(fd_); }
    Client(const Client&) = delete;

    bool send(const std::string& bytes)
    {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // Reads until the text holds a whole response (head and Content-Length
    // bytes), the peer closes, or the time is up; the text read.
    std::string response(std::chrono::milliseconds within = 5s)
    {
        const auto end = std::chrono::steady_clock::now() + within;
        for (;;) {
            const auto headEnd = buffer_.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                std::size_t length = 0;
                const auto at = buffer_.find("Content-Length: ");
                if (at != std::string::npos && at < headEnd)
                    length = std::stoul(buffer_.substr(at + 16));
                const bool head = lastWasHead;
                if (buffer_.compare(0, 12, "HTTP/1.1 100") == 0 || buffer_.size() >= headEnd + 4 + (head ? 0 : length)) {
                    const std::size_t take = buffer_.compare(0, 12, "HTTP/1.1 100") == 0 ? headEnd + 4
                                                                                          : headEnd + 4 + (head ? 0 : length);
                    std::string r = buffer_.substr(0, take);
                    buffer_.erase(0, take);
                    return r;
                }
            }
            if (!readSome(end))
                return std::exchange(buffer_, {});
        }
    }
    // Whether the server closed the connection within the time.
    bool closedWithin(std::chrono::milliseconds within)
    {
        const auto end = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < end)
            if (!readSome(end) && !timedOut_)
                return true;
        return false;
    }
    bool connected = false;
    bool lastWasHead = false;

private:
    // False at the end of the stream, an error or the end of the time.
    bool readSome(std::chrono::steady_clock::time_point end)
    {
        timedOut_ = false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) {
            timedOut_ = true;
            return false;
        }
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer_.append(chunk, std::size_t(n));
        return true;
    }
    int fd_ = -1;
    std::string buffer_;
    bool timedOut_ = false;
};

std::string get(const std::string& target, const std::string& extra = {})
{
    return "GET " + target + " HTTP/1.1\r\nHost: board\r\n" + extra + "\r\n";
}

int status(const std::string& response)
{
    return response.size() >= 12 && response.compare(0, 9, "HTTP/1.1 ") == 0 ? std::stoi(response.substr(9, 3)) : 0;
}

std::string body(const std::string& response)
{
    const auto at = response.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : response.substr(at + 4);
}

class Http : public ::testing::Test {
protected:
    Http() { setLogging(false); }
    ~Http() override { setLogging(true); }
    Echo echo;
};

TEST_F(Http, AnswersOverLoopbackKeepingTheConnectionAndHeadHasNoBody)
{
    Running s({}, echo);
    Client c(s.port);
    ASSERT_TRUE(c.connected);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(c.send(get("/a?" + std::to_string(i))));
        const std::string r = c.response();
        EXPECT_EQ(status(r), 200) << r;
        EXPECT_EQ(body(r), "GET /a?" + std::to_string(i) + " client=127.0.0.1 body=0");
        EXPECT_NE(r.find("X-Content-Type-Options: nosniff"), std::string::npos);
    }
    c.lastWasHead = true;
    ASSERT_TRUE(c.send("HEAD /a HTTP/1.1\r\nHost: board\r\n\r\n"));
    const std::string head = c.response();
    EXPECT_EQ(status(head), 200);
    EXPECT_NE(head.find("Content-Length: 30"), std::string::npos) << head;
    EXPECT_EQ(body(head), "");
    c.lastWasHead = false;
    // Two requests sent at once are answered in order.
    ASSERT_TRUE(c.send(get("/one") + get("/two", "Connection: close\r\n")));
    EXPECT_EQ(body(c.response()), "GET /one client=127.0.0.1 body=0");
    EXPECT_EQ(body(c.response()), "GET /two client=127.0.0.1 body=0");
    EXPECT_TRUE(c.closedWithin(2s));
}

TEST_F(Http, HeadsAndBodiesOverTheirLimitsAreAnswered413)
{
    ServerOptions o;
    o.headerLimit = 4096;
    Running s(o, echo);
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    const std::string ok(1000, 'x');
    const Case cases[] = {
        {"a body at the limit", "POST /p HTTP/1.1\r\nHost: b\r\nContent-Length: 1000\r\n\r\n" + ok, 200},
        {"a head over the limit", get("/", "X-Filler: " + std::string(5000, 'a') + "\r\n"), 413},
        {"a length over the limit, the body never sent", "POST /p HTTP/1.1\r\nHost: b\r\nContent-Length: 1001\r\n\r\n",
         413},
        {"a chunked body over the limit",
         "POST /p HTTP/1.1\r\nHost: b\r\nTransfer-Encoding: chunked\r\n\r\n3e9\r\n" + std::string(1001, 'x') +
             "\r\n0\r\n\r\n",
         413},
        {"a body where none is taken", "GET / HTTP/1.1\r\nHost: b\r\nContent-Length: 1\r\n\r\nx", 413},
        {"no HTTP at all", "HELLO\r\n\r\n", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Client client(s.port);
        ASSERT_TRUE(client.send(c.request));
        const std::string r = client.response();
        EXPECT_EQ(status(r), c.status) << r;
        if (c.status != 200) {
            EXPECT_NE(r.find("Connection: close"), std::string::npos);
            EXPECT_TRUE(client.closedWithin(5s));
        }
    }
    // A body announced with 100-continue is asked for once its length is known to fit.
    Client client(s.port);
    ASSERT_TRUE(client.send("POST /p HTTP/1.1\r\nHost: b\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n"));
    EXPECT_EQ(status(client.response()), 100);
    ASSERT_TRUE(client.send("hello"));
    EXPECT_EQ(body(client.response()), "POST /p client=127.0.0.1 body=5");
}

TEST_F(Http, BodiesHeldAtOnceAreBoundedOverAllConnections)
{
    ServerOptions o;
    o.maxBodyBytesInFlight = 1500;
    Running s(o, echo);
    const std::string head = "POST /p HTTP/1.1\r\nHost: b\r\nContent-Length: 1000\r\n\r\n";
    // The first body is on its way (half sent): its 1000 bytes are held. It
    // asks before sending, so the server has taken its room before any other
    // client comes (on a busy machine a later head could otherwise be read first).
    Client first(s.port);
    ASSERT_TRUE(first.send("POST /p HTTP/1.1\r\nHost: b\r\nContent-Length: 1000\r\nExpect: 100-continue\r\n\r\n"));
    ASSERT_EQ(status(first.response()), 100);
    ASSERT_TRUE(first.send(std::string(500, 'x')));
    std::string refused;
    for (int attempt = 0; attempt < 50 && status(refused) != 503; ++attempt) {
        Client second(s.port);
        ASSERT_TRUE(second.send(head));
        refused = second.response(2s);
    }
    EXPECT_EQ(status(refused), 503) << refused;
    // Once the first is answered its room is free again.
    ASSERT_TRUE(first.send(std::string(500, 'x')));
    EXPECT_EQ(body(first.response()), "POST /p client=127.0.0.1 body=1000");
    Client third(s.port);
    ASSERT_TRUE(third.send(head + std::string(1000, 'y')));
    EXPECT_EQ(body(third.response()), "POST /p client=127.0.0.1 body=1000");
}

TEST_F(Http, ASlowHeadIsCutAtItsDeadlineWhileOthersAreServed)
{
    ServerOptions o;
    o.headerTimeout = 1500ms;
    o.ioThreads = 1;
    Running s(o, echo);
    // Eight clients send their heads a byte every 200 ms: every read brings
    // something, only a deadline on the whole head ends them.
    constexpr int Slow = 8;
    std::vector<std::unique_ptr<Client>> slow;
    for (int i = 0; i < Slow; ++i) {
        slow.push_back(std::make_unique<Client>(s.port));
        ASSERT_TRUE(slow.back()->connected);
    }
    const std::string head = get("/slow", "X-Filler: " + std::string(100, 'a') + "\r\n");
    std::atomic<bool> stop{false};
    std::vector<int> cutAfterBytes(Slow, -1);
    std::thread dribble([&] {
        for (std::size_t at = 0; at < head.size() && !stop; ++at) {
            for (int i = 0; i < Slow; ++i)
                if (cutAfterBytes[std::size_t(i)] < 0 && !slow[std::size_t(i)]->send(head.substr(at, 1)))
                    cutAfterBytes[std::size_t(i)] = int(at);
            std::this_thread::sleep_for(200ms);
        }
    });
    // Meanwhile others are served at once, on fresh connections.
    for (int i = 0; i < 20; ++i) {
        Client c(s.port);
        ASSERT_TRUE(c.send(get("/quick")));
        const std::string r = c.response(2s);
        EXPECT_EQ(status(r), 200) << "request " << i << " while slow clients dribble: " << r;
    }
    // The slow heads are cut (the connection closed) soon after the deadline,
    // though their bytes kept coming.
    for (int i = 0; i < Slow; ++i)
        EXPECT_TRUE(slow[std::size_t(i)]->closedWithin(4s)) << "slow client " << i;
    stop = true;
    dribble.join();
}

TEST_F(Http, ConnectionsOverTheLimitAreTurnedAwayAtOnce)
{
    ServerOptions o;
    o.maxConnections = 4;
    o.maxConnectionsPerAddress = 4;
    Running s(o, echo);
    std::vector<std::unique_ptr<Client>> open;
    for (int i = 0; i < 4; ++i) {
        open.push_back(std::make_unique<Client>(s.port));
        ASSERT_TRUE(open.back()->send(get("/keep")));
        EXPECT_EQ(status(open.back()->response()), 200);
    }
    Client over(s.port);
    const std::string r = over.response(3s);
    EXPECT_EQ(status(r), 503) << r;
    EXPECT_TRUE(over.closedWithin(2s));
    // One leaves: the next is served.
    open.pop_back();
    bool served = false;
    for (int attempt = 0; attempt < 50 && !served; ++attempt) {
        Client next(s.port);
        next.send(get("/again"));
        served = status(next.response(2s)) == 200;
        if (!served)
            std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(served);
}

TEST_F(Http, UploadsRunOnWorkersOfTheirOwnAndAFullQueueIsAnswered503)
{
    ServerOptions o;
    o.ioThreads = 1;
    o.uploadWorkers = 1;
    o.maxQueued = 1;
    Running s(o, echo);
    const std::string upload = "POST /upload HTTP/1.1\r\nHost: b\r\nContent-Length: 3\r\n\r\nrun";
    Client first(s.port);
    ASSERT_TRUE(first.send(upload));
    ASSERT_TRUE(echo.gate.reached(1)); // the one upload worker is busy with it
    // Three more: one waits in the queue, the queue is then full and the
    // other two are turned away at once.
    std::vector<std::unique_ptr<Client>> more;
    for (int i = 0; i < 3; ++i) {
        more.push_back(std::make_unique<Client>(s.port));
        ASSERT_TRUE(more.back()->send(upload));
    }
    int turnedAway = 0;
    std::vector<Client*> waiting;
    for (auto& c : more) {
        const std::string r = c->response(1500ms);
        if (status(r) == 503)
            ++turnedAway;
        else if (r.empty())
            waiting.push_back(c.get());
    }
    EXPECT_EQ(turnedAway, 2);
    ASSERT_EQ(waiting.size(), 1u);
    // Queries are served while the upload worker is held.
    Client query(s.port);
    ASSERT_TRUE(query.send(get("/courses")));
    EXPECT_EQ(status(query.response(2s)), 200);
    echo.gate.open();
    EXPECT_EQ(body(first.response()), "POST /upload client=127.0.0.1 body=3");
    EXPECT_EQ(body(waiting[0]->response()), "POST /upload client=127.0.0.1 body=3");
}

TEST_F(Http, BehindATrustedProxyTheClientIsTheAddressItNames)
{
    struct Case {
        std::vector<std::string> trusted;
        std::string headers;
        std::string client;
    };
    const Case cases[] = {
        {{"127.0.0.1"}, "X-Real-IP: 203.0.113.9\r\n", "203.0.113.9"},
        {{"127.0.0.1"}, "X-Forwarded-For: 198.51.100.1, 203.0.113.10\r\n", "203.0.113.10"},
        {{"127.0.0.1"}, "X-Real-IP: 2001:db8::1\r\n", "2001:db8::1"},
        {{"127.0.0.1"}, "X-Real-IP: not-an-address\r\n", "127.0.0.1"},
        {{}, "X-Real-IP: 203.0.113.9\r\n", "127.0.0.1"},
        {{"10.0.0.1"}, "X-Forwarded-For: 203.0.113.9\r\n", "127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers);
        ServerOptions o;
        o.trustedProxies = c.trusted;
        Running s(o, echo);
        Client client(s.port);
        ASSERT_TRUE(client.send(get("/who", c.headers)));
        EXPECT_EQ(body(client.response()), "GET /who client=" + c.client + " body=0");
    }
}

TEST_F(Http, StopAnswersTheRequestsUnderWayAndClosesIdleConnections)
{
    Running s({}, echo);
    Client idle(s.port), busy(s.port);
    ASSERT_TRUE(idle.send(get("/idle")));
    EXPECT_EQ(status(idle.response()), 200);
    ASSERT_TRUE(busy.send("POST /upload HTTP/1.1\r\nHost: b\r\nContent-Length: 3\r\n\r\nrun"));
    ASSERT_TRUE(echo.gate.reached(1));
    s.stop();
    // The idle connection is closed at once; the server waits for the upload.
    EXPECT_TRUE(idle.closedWithin(2s));
    EXPECT_FALSE(s.waitEnded(300ms));
    Client late(s.port);
    EXPECT_FALSE(late.connected && status(late.response(500ms)) == 200) << "a new connection was served";
    echo.gate.open();
    const std::string r = busy.response();
    EXPECT_EQ(status(r), 200);
    EXPECT_NE(r.find("Connection: close"), std::string::npos);
    EXPECT_TRUE(s.waitEnded(5s));
}

} // namespace
