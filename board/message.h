#pragma once
// A request as the board reads it and the answer it gives, apart from HTTP.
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

} // namespace board
