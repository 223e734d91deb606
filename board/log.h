#pragma once
// Lines to standard error: one request a line, and the board's own notes. Each
// line goes out in one write, so lines from many threads never mix.
#include <string>

namespace board {

void logLine(const std::string& line);
// Turns the log off (tests that make thousands of requests in-process).
void setLogging(bool on);

} // namespace board
