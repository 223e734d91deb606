#pragma once
// The board's answers: a request in, a response out, with no sockets in sight
// (the HTTP server carries them). The JSON API under /api/ and the pages are
// described in the README ("The board"). Every answer is made from the database
// alone, so any number of board processes can serve one PostgreSQL.
#include "connection_pool.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace board {

struct Request {
    std::string method; // GET, HEAD, POST, PUT, ...
    std::string target; // the path and the query, as sent
    std::string body;
    std::string authorization;
    std::string client; // the client's address (the proxy's client behind a trusted proxy)
};

struct Response {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // For the log and the Server-Timing header: how long the verifier took.
    double verifyMs = -1;
};

// At most `count` requests in `seconds` (a fixed window).
struct RateLimit {
    std::int64_t count = 0;
    std::int64_t seconds = 0;
};

struct RateLimits {
    RateLimit playersPerAddress{10, 3600};
    RateLimit runsPerPlayer{120, 3600};
    RateLimit runsPerAddress{600, 3600};
    RateLimit coursesPerAddress{30, 3600};
};

struct BoardConfig {
    std::string publicUrl = "http://127.0.0.1:8270"; // no trailing slash
    RateLimits limits;
};

// What the HTTP server serves (the board; a stand-in in the server's tests).
class Service {
public:
    virtual ~Service() = default;
    // The longest body a request may carry (0: none), by its method and path.
    virtual std::size_t bodyLimit(const std::string& method, const std::string& target) const = 0;
    // Whether a request does heavy work (reads and verifies an upload): it is
    // served by the upload workers, apart from the queries.
    virtual bool isUpload(const std::string& method, const std::string& target) const = 0;
    // Called on a worker thread, never on the thread that accepts and reads.
    virtual Response handle(const Request& request) = 0;
};

class Board final : public Service {
public:
    using Now = std::function<std::int64_t()>; // ms since 1970
    Board(ConnectionPool& pool, BoardConfig config, Now now = {});

    // Puts the built-in courses in place (at every start; a known one is kept).
    void prepare();
    // Before serving: the address links and Location headers start with.
    void setPublicUrl(std::string url) { config_.publicUrl = std::move(url); }
    std::size_t bodyLimit(const std::string& method, const std::string& target) const override;
    bool isUpload(const std::string& method, const std::string& target) const override;
    Response handle(const Request& request) override;

private:
    ConnectionPool& pool_;
    BoardConfig config_;
    Now now_;
};

} // namespace board
