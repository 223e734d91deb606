#pragma once
// The board's answers: a request in, a response out, with no sockets in sight
// (the HTTP server carries them). The JSON API under /api/ and the pages are
// described in the README ("The board"). Every answer is made from the database
// alone, so any number of board processes can serve one PostgreSQL.
#include "connection_pool.h"
#include "message.h"
#include "response_cache.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace board {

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
    // An answer kept from before, if there is one: asked on the thread that
    // reads the request, so it must not wait for anything.
    virtual std::shared_ptr<const Response> cached(const Request&) { return nullptr; }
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
    std::shared_ptr<const Response> cached(const Request& request) override;
    // The answers kept in memory: off until a ChangeWatch turns it on.
    ResponseCache& cache() { return cache_; }

private:
    Response answer(const Request& request);

    ConnectionPool& pool_;
    BoardConfig config_;
    Now now_;
    ResponseCache cache_;
};

} // namespace board
