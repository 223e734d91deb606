#pragma once
// The HTTP/1.1 server in front of the board, made for the public internet
// (Boost.Beast over Asio):
//   - a request head may take headerTimeout in all, from the moment the
//     connection waits for it (one byte a second does not keep it open), and
//     its body bodyTimeout; a head over headerLimit bytes or a body over the
//     service's limit for its path is answered 413 without being read;
//   - at most maxConnections connections, maxConnectionsPerAddress of them from
//     one address (a trusted proxy's are not counted), and bodies of at most
//     maxBodyBytesInFlight bytes held at once;
//   - the accepting threads only read and write: every request is handled on a
//     worker, queries and uploads in pools of their own, each with a bounded
//     queue (503 when it is full);
//   - stop() closes the listening socket and the idle connections, lets the
//     requests under way be answered, and run() then returns.
#include "api.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace board {

struct ServerOptions {
    std::string address = "127.0.0.1";
    unsigned short port = 8270; // 0: any free port (listen() tells which)
    int ioThreads = 2;
    int queryWorkers = 8;
    int uploadWorkers = 0; // 0: one a processor core
    int maxConnections = 512;
    int maxConnectionsPerAddress = 64;
    std::size_t maxQueued = 512; // requests waiting for a worker, of each kind
    std::size_t headerLimit = 8192;
    // Request bodies held in memory at once, over all connections: a body
    // that would pass it is answered 503 before it is read.
    std::size_t maxBodyBytesInFlight = 256 * 1024 * 1024;
    std::chrono::milliseconds headerTimeout{10000};
    std::chrono::milliseconds bodyTimeout{60000};
    std::chrono::milliseconds writeTimeout{60000};
    // The longest stop() waits for requests under way.
    std::chrono::milliseconds drainTimeout{30000};
    // Peers (reverse proxies) whose X-Real-IP or X-Forwarded-For names the client.
    std::vector<std::string> trustedProxies;
};

class HttpServer {
public:
    HttpServer(ServerOptions options, Service& service);
    ~HttpServer();

    // Binds and listens; the port bound. Throws std::runtime_error with the reason.
    unsigned short listen();
    // Serves until stop(); returns once the requests under way are answered.
    void run();
    // From any thread (a signal's).
    void stop();

    struct Impl; // the server's state, shared with its connections

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace board
