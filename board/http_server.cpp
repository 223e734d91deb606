/*
 * Serves HTTP/1.1 for the board's Service over Boost.Asio. Impl accepts each socket on a strand of
 * its own, counts it overall and per address, and makes a Session for it. The Session reads a head
 * and then a body within deadlines, and writes one answer at a time. A request not answered from
 * the service's cache becomes a job in one of two WorkPools, queries or uploads; the worker posts
 * the Response back to the session's strand to be written. A 100 ms sweep closes sessions whose
 * atomic deadline has passed, and one mutex guards the counts and the session map. stop() posts
 * beginStop, which closes the acceptor and the idle sessions, then waits up to drainTimeout for
 * the count to reach zero before run() returns.
 */
#include "http_server.h"

#include "log.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace board {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

// Threads that run jobs from a queue of bounded length.
class WorkPool {
public:
    // Starts the workers at once, each looping in work(); the Impl always asks for at least one.
    WorkPool(int threads, std::size_t maxQueued) : maxQueued_(maxQueued)
    {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] { work(); });
    }
    ~WorkPool() { stop(); }

    // False when the queue is full (or the pool stopped).
    bool submit(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex_);
            // The bound counts only waiting jobs, not running ones: with maxQueued 512 and 8 busy
            // threads, up to 520 requests are taken in.
            if (stopping_ || jobs_.size() >= maxQueued_)
                return false;
            jobs_.push_back(std::move(job));
        }
        // Notified after the lock is released, so the woken thread does not block on it straight
        // away.
        ready_.notify_one();
        return true;
    }

    // Runs what is queued, then ends the threads.
    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            // Once this is set, submit refuses, and each worker leaves only when the queue is
            // empty, so queued jobs still run before the join.
            stopping_ = true;
        }
        ready_.notify_all();
        for (std::thread& t : threads_)
            if (t.joinable())
                t.join();
        // Emptied, so a second stop (run's, then the destructor's) joins nothing.
        threads_.clear();
    }

private:
    void work()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                // Wakes for a job or for stop; if the queue is empty after waking, stopping must
                // be set.
                ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Runs outside the lock so other workers can take jobs meanwhile; an exception
            // escaping here would call std::terminate, so dispatch's jobs catch their own.
            job();
        }
    }

    std::size_t maxQueued_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

std::string addressText(const net::ip::address& a)
{
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()).to_string();
    return a.to_string();
}

bool isAddress(const std::string& text)
{
    unsigned char buffer[sizeof(in6_addr)];
    // True only for text inet_pton reads whole as IPv4 or IPv6; the buffer is sized for the larger
    // in6_addr. A host name or an address with a port fails, and the caller falls back to the
    // peer.
    return inet_pton(AF_INET, text.c_str(), buffer) == 1 || inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

std::string trim(std::string_view s)
{
    // Only spaces and tabs are trimmed, the whitespace allowed around header values.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return std::string(s);
}

// What the log shows of a target: printable ASCII, anything else as %XX.
std::string printable(std::string_view text, std::size_t max = 300)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text.substr(0, max)) {
        const auto c = static_cast<unsigned char>(ch);
        // Space, quote and backslash are escaped too, so a logged target stays inside its quotes:
        // /a b"c logs as /a%20b%22c.
        if (c > 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += char(c);
        } else {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 15];
        }
    }
    // With max 300, a 1000-byte target logs its first 300 bytes (escapes take three characters
    // each), then "...".
    if (text.size() > max)
        out += "...";
    return out;
}

std::string nowText()
{
    // The date and time to the second are made once a second by each thread.
    thread_local std::time_t lastSecond = -1;
    thread_local char prefix[32];
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // Milliseconds come from the same clock reading as t, so both parts belong to one instant.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    if (t != lastSecond) {
        std::tm tm {};
        gmtime_r(&t, &tm);
        std::strftime(prefix, sizeof prefix, "%Y-%m-%dT%H:%M:%S", &tm);
        lastSecond = t;
    }
    char text[48];
    // The prefix is 19 characters; with the dot, three digits and Z it fits the 48-byte buffer,
    // giving YYYY-MM-DDTHH:MM:SS.mmmZ in UTC.
    std::snprintf(text, sizeof text, "%s.%03dZ", prefix, int(ms));
    return text;
}

// The status line and header of an answer as it goes on the wire.
std::string wireHead(const Response& r, bool keepAlive, std::size_t length)
{
    const std::string_view reason = http::obsolete_reason(http::int_to_status(unsigned(r.status)));
    std::string head;
    head.reserve(256);
    head += "HTTP/1.1 ";
    head += std::to_string(r.status);
    head += ' ';
    // A status with no known phrase is written as Unknown rather than with an empty reason.
    head += reason.empty() ? std::string_view("Unknown") : reason;
    head += "\r\nServer: zorvakboard\r\nX-Content-Type-Options: nosniff\r\n";
    if (!r.contentType.empty()) {
        head += "Content-Type: ";
        head += r.contentType;
        head += "\r\n";
    }
    for (const auto& [name, value] : r.headers) {
        head += name;
        head += ": ";
        head += value;
        head += "\r\n";
    }
    // A negative verifyMs means nothing was timed; otherwise 12.5 goes out as verify;dur=12.500.
    if (r.verifyMs >= 0) {
        char timing[64];
        std::snprintf(timing, sizeof timing, "Server-Timing: verify;dur=%.3f\r\n", r.verifyMs);
        head += timing;
    }
    // Keep-alive is HTTP/1.1's default, so only closing is announced.
    if (!keepAlive)
        head += "Connection: close\r\n";
    // This is the body's size even for HEAD, whose body write() leaves out.
    head += "Content-Length: ";
    head += std::to_string(length);
    head += "\r\n\r\n";
    return head;
}

std::int64_t steadyNs()
{
    // Deadlines are held as these nanoseconds in an atomic int64, so the sweep reads them from any
    // thread without the session's strand.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Response plainFailure(int status, const char* code, const char* reason)
{
    Response r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    // reason and code are pasted in unescaped, so callers pass literals without quotes or
    // backslashes.
    r.body = std::string("{\"reason\":\"") + reason + "\",\"code\":\"" + code + "\"}";
    return r;
}

} // namespace

class Session;

struct HttpServer::Impl {
    // hardware_concurrency may return 0, hence the max with 1 when uploadWorkers is 0.
    Impl(ServerOptions o, Service& s)
        : options(std::move(o)), service(s),
          queries(std::max(1, options.queryWorkers), options.maxQueued),
          uploads(options.uploadWorkers > 0 ? options.uploadWorkers
                                            : std::max(1, int(std::thread::hardware_concurrency())),
                  options.maxQueued)
    {
    }

    void accept();
    void onAccept(beast::error_code ec, tcp::socket socket);
    // Runs on an I/O thread, posted there by stop().
    void beginStop();
    // Polls every 20 ms until no connection is left or drainDeadline has passed.
    void checkDrained();
    // Every 100 ms: closes the connections whose deadline has passed.
    void sweep();
    // Counts a new connection from the address; false when over a limit.
    bool admit(const std::string& peer, bool trusted);
    // Called from each Session's destructor: undoes admit and drops the session from the map.
    void leave(Session* session, const std::string& peer, bool trusted);

    ServerOptions options;
    Service& service;
    // Set on an I/O thread, read by sessions on every strand.
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> bodyBytes{0}; // reserved by the bodies being read or handled
    bool drained = false; // stopping, and no connection left (I/O threads only)

    // Declared before the I/O context: sessions it still holds when it goes
    // leave through them.
    std::mutex mutex; // guards the three that follow
    // Counts admitted connections until their Session's destructor calls leave.
    int connections = 0;
    // Only untrusted peers are counted; an entry is erased at zero, so the map holds only
    // addresses with open connections.
    std::map<std::string, int> perAddress;
    // Weak pointers, so the map never keeps a session alive; sweep and beginStop lock them and
    // skip those already going.
    std::unordered_map<Session*, std::weak_ptr<Session>> sessions;

    net::io_context ioc{std::max(1, options.ioThreads)};
    tcp::acceptor acceptor{ioc};
    // Keeps ioc.run() from returning while no work is pending; checkDrained resets it once every
    // connection is gone.
    std::optional<net::executor_work_guard<net::io_context::executor_type>> guard;
    net::steady_timer retryAccept{ioc};
    net::steady_timer drainTimer{ioc};
    net::steady_timer sweeper{ioc};
    std::chrono::steady_clock::time_point drainDeadline;
    WorkPool queries;
    WorkPool uploads;
};

// One TCP connection. It reads a request with a fresh Beast parser, hands it to the service,
// writes the answer, and then reads the next request, closes, or drains. Its handlers run on the
// socket's strand; deadline_ is the only member read from other threads, by the sweep.
class Session : public std::enable_shared_from_this<Session> {
public:
    // The read buffer may grow to headerLimit plus 64 KiB, room for a full head and what arrives
    // just after it.
    Session(tcp::socket&& socket, HttpServer::Impl& server, std::string peer, bool trusted)
        : socket_(std::move(socket)), buffer_(server.options.headerLimit + 65536), server_(server),
          peer_(std::move(peer)), trusted_(trusted)
    {
    }

    // Runs once no handler holds a shared_from_this: the body reservation is returned first, then
    // the connection is uncounted.
    ~Session()
    {
        releaseBody();
        server_.leave(this, peer_, trusted_);
    }

    void start()
    {
        // The first read runs on the socket's strand, not in the accepting handler.
        net::dispatch(socket_.get_executor(), beast::bind_front_handler(&Session::readHeader, shared_from_this()));
    }

    auto executor() { return socket_.get_executor(); }

    // At a stop: a connection waiting for a request is closed now.
    void closeIfIdle()
    {
        // Only a connection between requests is closed; one being read or handled goes on to be
        // answered.
        if (waitingForHead_)
            closeNow();
    }

    // Whether the deadline of what the connection waits for has passed.
    bool overdue(std::int64_t now) const
    {
        // Relaxed is enough here: expire checks again on the strand before closing.
        const std::int64_t d = deadline_.load(std::memory_order_relaxed);
        return d != 0 && now > d;
    }

    // Closes the connection when its deadline has passed (checked again here,
    // on the connection's own strand): what it waited for ends with an error.
    void expire()
    {
        if (overdue(steadyNs()))
            closeNow();
    }

private:
    void setDeadline(std::chrono::milliseconds after)
    {
        // Zero turns the deadline off; a headerTimeout of 10000 ms sets it to now plus 10^10 ns.
        deadline_.store(after.count() ? steadyNs() + std::int64_t(after.count()) * 1'000'000 : 0,
                        std::memory_order_relaxed);
    }

    void readHeader()
    {
        // A kept-alive connection coming back for its next request after stop() is closed here.
        if (server_.stopping)
            return closeNow();
        parser_.emplace();
        parser_->header_limit(std::uint32_t(server_.options.headerLimit));
        // The body's limit depends on the path: set once the head is read
        // (the parser would otherwise refuse a length over its default; "no
        // limit" compares as below every length in this Beast).
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        method_.clear();
        target_ = "-";
        waitingForHead_ = true;
        // The whole head within the time, however it trickles in.
        setDeadline(server_.options.headerTimeout);
        http::async_read_header(socket_, buffer_, *parser_,
                                beast::bind_front_handler(&Session::onHeader, shared_from_this()));
    }

    void onHeader(beast::error_code ec, std::size_t)
    {
        // Past this point closeIfIdle leaves the connection alone, so a request already read is
        // answered.
        waitingForHead_ = false;
        started_ = std::chrono::steady_clock::now();
        if (ec == http::error::header_limit)
            return refuse(413, "too-large", "リクエストのヘッダーが大きすぎます。");
        if (ec == http::error::body_limit)
            return refuse(413, "too-large", "送られたデータが大きすぎます。");
        // The client went away, or closeNow shut the socket (a deadline or a stop): there is no
        // one to answer.
        if (ec == http::error::end_of_stream || ec == net::error::operation_aborted || ec == net::error::bad_descriptor ||
            ec == net::error::connection_reset || ec == net::error::eof)
            return closeNow();
        if (ec)
            return refuse(400, "bad-request", "HTTP のリクエストとして読めません。");
        const auto& req = parser_->get();
        method_ = std::string(req.method_string());
        target_ = std::string(req.target());
        // HEAD is passed to the service as GET; only write() leaves out the body.
        head_ = method_ == "HEAD";
        const std::size_t limit = server_.service.bodyLimit(head_ ? "GET" : method_, target_);
        // A declared length over the path's limit is refused before any body byte is read; refuse
        // then drains.
        if (parser_->content_length() && *parser_->content_length() > limit)
            return refuse(413, "too-large", "送られたデータが大きすぎます。");
        parser_->body_limit(std::uint64_t(limit));
        // A request with no body is complete once the head is read.
        if (parser_->is_done())
            return dispatch();
        // Room for the body among all those held at once (its length, or the
        // limit for a body sent in chunks).
        const std::size_t room = parser_->content_length() ? std::size_t(*parser_->content_length()) : limit;
        // With 256 MiB allowed and 250 MiB already held, a 10 MiB body is answered 503.
        if (!reserveBody(room))
            return refuse(503, "busy", "混み合っています。しばらくしてからもう一度お試しください。");
        // A client waiting for 100 Continue is told to send only after the limit and the
        // reservation have passed.
        if (beast::iequals(req[http::field::expect], "100-continue")) {
            // Static, so the buffer outlives the asynchronous write.
            static const std::string Continue = "HTTP/1.1 100 Continue\r\n\r\n";
            setDeadline(server_.options.writeTimeout);
            return net::async_write(socket_, net::buffer(Continue),
                                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                        if (ec)
                                            return self->closeNow();
                                        self->readBody();
                                    });
        }
        readBody();
    }

    void readBody()
    {
        setDeadline(server_.options.bodyTimeout);
        http::async_read(socket_, buffer_, *parser_, beast::bind_front_handler(&Session::onBody, shared_from_this()));
    }

    void onBody(beast::error_code ec, std::size_t)
    {
        // A chunked body that grows past the limit ends here.
        if (ec == http::error::body_limit)
            return refuse(413, "too-large", "送られたデータが大きすぎます。");
        if (ec == http::error::end_of_stream || ec == net::error::eof || ec == net::error::connection_reset ||
            ec == net::error::operation_aborted || ec == net::error::bad_descriptor)
            return closeNow();
        if (ec)
            return refuse(400, "bad-request", "HTTP のリクエストとして読めません。");
        dispatch();
    }

    // The client's address: the peer's, or behind a trusted proxy the one it names.
    std::string clientAddress(const http::request<http::string_body>& req) const
    {
        if (!trusted_)
            return peer_;
        // X-Real-IP is preferred; X-Forwarded-For is read only when it is empty or missing.
        std::string named = trim(std::string_view(req["X-Real-IP"]));
        if (named.empty()) {
            const std::string_view forwarded = req["X-Forwarded-For"];
            const auto comma = forwarded.rfind(',');
            named = trim(comma == std::string_view::npos ? forwarded : forwarded.substr(comma + 1));
        }
        // Anything that is not a plain address falls back to the peer.
        return isAddress(named) ? named : peer_;
    }

    void dispatch()
    {
        setDeadline(std::chrono::milliseconds(0)); // the worker's time is not the client's
        auto& req = parser_->get();
        keepAlive_ = req.keep_alive();
        Request request;
        request.method = head_ ? "GET" : method_;
        request.target = target_;
        // The parser is not read again until readHeader replaces it, so its body can be moved out.
        request.body = std::move(req.body());
        request.authorization = std::string(req[http::field::authorization]);
        request.client = clientAddress(req);
        // Kept for the log line written by write().
        client_ = request.client;
        // A kept answer is written at once, without a worker.
        if (request.method == "GET") {
            // A cached answer is written on the I/O thread, with no job queued.
            if (std::shared_ptr<const Response> kept = server_.service.cached(request))
                return write(std::move(kept));
        }
        const bool upload = server_.service.isUpload(request.method, request.target);
        // The job holds the session, so the connection stays open until its answer is written.
        auto job = [self = shared_from_this(), request = std::move(request)]() {
            auto response = std::make_shared<Response>();
            try {
                *response = self->server_.service.handle(request);
            } catch (const std::exception& e) {
                logLine(std::string("zorvakboard: ") + e.what());
                *response = plainFailure(500, "internal", "ボードの内部でエラーが起きました。");
            }
            // Back on the session's strand, since write touches the socket and state only the
            // strand may touch.
            net::post(self->socket_.get_executor(), [self, response = std::shared_ptr<const Response>(response)]() {
                self->write(response);
            });
        };
        // A full queue is answered 503 at once, and the connection is kept.
        if (!(upload ? server_.uploads : server_.queries).submit(std::move(job))) {
            Response busy = plainFailure(503, "busy", "混み合っています。しばらくしてからもう一度お試しください。");
            busy.headers.emplace_back("Retry-After", "2");
            write(std::make_shared<const Response>(std::move(busy)));
        }
    }

    bool reserveBody(std::size_t bytes)
    {
        // compare_exchange_weak reloads held on failure, so the check reruns against the latest
        // total and two sessions cannot pass the limit together.
        std::size_t held = server_.bodyBytes.load();
        do {
            if (held + bytes > server_.options.maxBodyBytesInFlight)
                return false;
        } while (!server_.bodyBytes.compare_exchange_weak(held, held + bytes));
        reserved_ = bytes;
        return true;
    }

    void releaseBody()
    {
        // Returns the bytes only once, though it is called on each write and again in the
        // destructor.
        if (reserved_)
            server_.bodyBytes.fetch_sub(reserved_);
        reserved_ = 0;
    }

    // Answers a request that could not be read, then closes.
    void refuse(int status, const char* code, const char* reason)
    {
        keepAlive_ = false;
        // The body may be unread, so the connection is drained and closed rather than reused.
        drainAfter_ = true;
        // A refusal before dispatch logs the peer's address.
        if (client_.empty())
            client_ = peer_;
        write(std::make_shared<const Response>(plainFailure(status, code, reason)));
    }

    void write(std::shared_ptr<const Response> r)
    {
        releaseBody(); // the request is answered: its body is gone
        // After stop() every answer carries Connection: close.
        if (server_.stopping)
            keepAlive_ = false;
        const std::size_t bytes = r->body.size();
        auto head = std::make_shared<const std::string>(wireHead(*r, keepAlive_, bytes));
        // A session whose head was never read logs 0 ms.
        const double ms = started_.time_since_epoch().count() == 0
                              ? 0
                              : std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_)
                                    .count();
        char tail[128];
        if (r->verifyMs >= 0)
            std::snprintf(tail, sizeof tail, "\" %d %zu %.1fms verify=%.1fms", r->status, bytes, ms, r->verifyMs);
        else
            std::snprintf(tail, sizeof tail, "\" %d %zu %.1fms", r->status, bytes, ms);
        // Logged before the write: time, client, "method target" status, bytes and milliseconds,
        // plus the verifier's time when there is one.
        logLine(nowText() + " " + (client_.empty() ? peer_ : client_) + " \"" + (method_.empty() ? "-" : method_) +
                " " + printable(target_) + tail);
        setDeadline(server_.options.writeTimeout);
        const std::array<net::const_buffer, 2> buffers{net::buffer(*head),
                                                       head_ ? net::const_buffer() : net::buffer(r->body)};
        net::async_write(socket_, buffers,
                         [self = shared_from_this(), r, head](beast::error_code ec, std::size_t) { self->onWrite(ec); });
    }

    void onWrite(beast::error_code ec)
    {
        if (ec)
            return closeNow();
        if (drainAfter_)
            return drain();
        if (!keepAlive_)
            return closeNow();
        // Cleared so that a refusal of the next request is logged under the peer, not the last
        // request's named client.
        client_.clear();
        readHeader();
    }

    // After refusing a request whose body was not read: stop sending, then
    // read and drop what the client still sends for a moment, so that it reads
    // the answer instead of a reset.
    void drain()
    {
        beast::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        // At most 2 seconds, and at most 8 MiB read (see readDrain), before the close.
        setDeadline(std::chrono::seconds(2));
        readDrain();
    }

    void readDrain()
    {
        // scratch_ is a member, so it lives as long as the session the handler holds.
        socket_.async_read_some(net::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            self->drained_ += n;
            if (ec || self->drained_ > 8 * 1024 * 1024)
                return self->closeNow();
            self->readDrain();
        });
    }

    void closeNow()
    {
        // Clearing the deadline stops the sweep from posting expire again for a closed socket.
        deadline_.store(0, std::memory_order_relaxed);
        beast::error_code ec;
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        // Pending reads and writes are cancelled; their handlers see an error and end in closeNow,
        // whose errors are ignored.
        socket_.close(ec);
    }

    tcp::socket socket_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    HttpServer::Impl& server_;
    std::string peer_;
    bool trusted_;
    std::string client_;
    std::string method_, target_ = "-";
    bool head_ = false;
    bool keepAlive_ = true;
    bool waitingForHead_ = false;
    bool drainAfter_ = false;
    std::atomic<std::int64_t> deadline_{0}; // steady ns; 0: none
    std::size_t drained_ = 0;
    std::size_t reserved_ = 0; // of the server's body bytes
    std::array<char, 16384> scratch_{};
    std::chrono::steady_clock::time_point started_{};
};

void HttpServer::Impl::sweep()
{
    // Late sessions are gathered under the mutex, then expire is posted to each one's strand
    // outside it.
    const std::int64_t now = steadyNs();
    std::vector<std::shared_ptr<Session>> late;
    {
        std::lock_guard lock(mutex);
        for (auto& [raw, weak] : sessions)
            if (raw->overdue(now))
                if (auto s = weak.lock())
                    late.push_back(std::move(s));
    }
    for (auto& s : late)
        net::post(s->executor(), [s] { s->expire(); });
    // Rearms every 100 ms; stops once checkDrained sets drained and cancels the timer.
    sweeper.expires_after(std::chrono::milliseconds(100));
    sweeper.async_wait([this](beast::error_code ec) {
        if (!ec && !drained)
            sweep();
    });
}

bool HttpServer::Impl::admit(const std::string& peer, bool trusted)
{
    std::lock_guard lock(mutex);
    // With maxConnectionsPerAddress 64, a 65th connection from one address is refused while the
    // other 64 stay open.
    if (connections >= options.maxConnections)
        return false;
    if (!trusted && perAddress[peer] >= options.maxConnectionsPerAddress)
        return false;
    ++connections;
    if (!trusted)
        ++perAddress[peer];
    return true;
}

void HttpServer::Impl::leave(Session* session, const std::string& peer, bool trusted)
{
    std::lock_guard lock(mutex);
    --connections;
    if (!trusted)
        if (auto it = perAddress.find(peer); it != perAddress.end() && --it->second <= 0)
            perAddress.erase(it);
    sessions.erase(session);
}

void HttpServer::Impl::accept()
{
    // Each connection gets a strand of its own, so its handlers never run at once.
    acceptor.async_accept(net::make_strand(ioc), beast::bind_front_handler(&Impl::onAccept, this));
}

void HttpServer::Impl::onAccept(beast::error_code ec, tcp::socket socket)
{
    // After stop the acceptor is closed, and the accept loop ends here.
    if (stopping || !acceptor.is_open())
        return;
    if (ec) {
        // Out of file descriptors or the like: try again in a moment rather than spin.
        retryAccept.expires_after(std::chrono::milliseconds(100));
        retryAccept.async_wait([this](beast::error_code) {
            if (!stopping)
                accept();
        });
        return;
    }
    beast::error_code peerError;
    const tcp::endpoint remote = socket.remote_endpoint(peerError);
    // remote_endpoint fails when the peer has already gone; the socket is then simply dropped.
    if (!peerError) {
        const std::string peer = addressText(remote.address());
        const bool trusted = std::find(options.trustedProxies.begin(), options.trustedProxies.end(), peer) !=
                             options.trustedProxies.end();
        if (admit(peer, trusted)) {
            auto session = std::make_shared<Session>(std::move(socket), *this, peer, trusted);
            {
                std::lock_guard lock(mutex);
                // Registered after admit, so sweep and beginStop see only counted sessions.
                sessions.emplace(session.get(), session);
            }
            session->start();
        } else {
            // Over the limit: a short answer, written without waiting, and closed.
            static const char Busy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                                       "Retry-After: 2\r\nConnection: close\r\n\r\n";
            beast::error_code ignored;
            // Non-blocking, so the 503 never stalls the I/O thread; a partial write is not
            // retried.
            socket.non_blocking(true, ignored);
            socket.write_some(net::buffer(Busy, sizeof Busy - 1), ignored);
            socket.close(ignored);
            logLine(nowText() + " " + peer + " \"- -\" 503 0 0.0ms too many connections");
        }
    }
    // Every path except a stop accepts again.
    accept();
}

void HttpServer::Impl::beginStop()
{
    // exchange makes a second stop a no-op.
    if (stopping.exchange(true))
        return;
    beast::error_code ignored;
    acceptor.close(ignored);
    retryAccept.cancel();
    std::vector<std::shared_ptr<Session>> open;
    {
        std::lock_guard lock(mutex);
        for (auto& [raw, weak] : sessions)
            if (auto s = weak.lock())
                open.push_back(std::move(s));
    }
    for (auto& s : open)
        net::post(s->executor(), [s] { s->closeIfIdle(); });
    drainDeadline = std::chrono::steady_clock::now() + options.drainTimeout;
    checkDrained();
}

void HttpServer::Impl::checkDrained()
{
    bool empty;
    {
        std::lock_guard lock(mutex);
        empty = connections == 0;
    }
    if (empty) {
        drained = true;
        sweeper.cancel();
        // With the guard gone and no work left, each ioc.run() returns.
        guard.reset();
        return;
    }
    if (std::chrono::steady_clock::now() > drainDeadline) {
        logLine("zorvakboard: requests still under way at the end of the wait; stopping anyway");
        // run() then returns with sessions still open; the pools still finish their queued jobs.
        ioc.stop();
        return;
    }
    drainTimer.expires_after(std::chrono::milliseconds(20));
    drainTimer.async_wait([this](beast::error_code) { checkDrained(); });
}

HttpServer::HttpServer(ServerOptions options, Service& service)
    : impl_(std::make_unique<Impl>(std::move(options), service))
{
}

HttpServer::~HttpServer()
{
    // Queued jobs run and the threads are joined while the Impl they post to still exists.
    impl_->queries.stop();
    impl_->uploads.stop();
}

unsigned short HttpServer::listen()
{
    beast::error_code ec;
    const net::ip::address address = net::ip::make_address(impl_->options.address, ec);
    if (ec)
        throw std::runtime_error("not an address: " + impl_->options.address);
    const tcp::endpoint endpoint(address, impl_->options.port);
    auto& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("cannot listen on " + impl_->options.address + ":" +
                                 std::to_string(impl_->options.port) + ": " + ec.message());
    // With port 0 this is the port the system chose.
    return acceptor.local_endpoint().port();
}

void HttpServer::run()
{
    Impl& s = *impl_;
    // The guard comes first, so run() does not return for lack of work before the first accept.
    s.guard.emplace(s.ioc.get_executor());
    s.accept();
    s.sweep();
    std::vector<std::thread> threads;
    // The caller is one of the I/O threads: with ioThreads 2, one extra thread is started.
    for (int i = 1; i < std::max(1, s.options.ioThreads); ++i)
        threads.emplace_back([&s] { s.ioc.run(); });
    s.ioc.run();
    for (std::thread& t : threads)
        t.join();
    // Stopped after I/O ends: queued jobs still run, and their posted writes go to a stopped
    // context.
    s.queries.stop();
    s.uploads.stop();
}

void HttpServer::stop()
{
    // Posted, so beginStop runs on an I/O thread whichever thread calls stop().
    net::post(impl_->ioc, [impl = impl_.get()] { impl->beginStop(); });
}

} // namespace board
