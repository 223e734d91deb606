#pragma once
// zorvakboard's command line.
#include "api.h"
#include "database.h"
#include "http_server.h"

#include <optional>
#include <string>
#include <vector>

namespace board {

struct Options {
    ServerOptions server;
    BoardConfig board;
    DatabaseUrl database;
    bool publicUrlGiven = false;
    bool help = false;
    bool version = false;
};

// The options, or nothing with the mistake in *why. The default database is
// $XDG_DATA_HOME/Zorvak/board.sqlite (~/.local/share/Zorvak/board.sqlite).
std::optional<Options> parseOptions(const std::vector<std::string>& arguments, std::string* why);

// "http://127.0.0.1:8270": the address the server listens on, as a URL.
std::string listenUrl(const std::string& address, unsigned short port);

extern const char* const Usage;

} // namespace board
