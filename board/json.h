#pragma once
// JSON as the board writes it: UTF-8, compact, and safe to place in a page
// (<, >, & and the two line separators JavaScript trips on are escaped).
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace board::json {

// A quoted JSON string of UTF-8 text.
std::string quote(std::string_view text);

// One member of an object: its value as JSON already.
struct Member {
    std::string_view key;
    std::string value;
};

std::string number(std::int64_t n);
std::string boolean(bool b);
std::string null();
std::string orNull(const std::optional<std::int64_t>& n);
std::string object(std::initializer_list<Member> members);
std::string object(const std::vector<Member>& members);
std::string array(const std::vector<std::string>& values);

// "2025-03-01T12:04:17Z": milliseconds since 1970 as UTC, to the second.
std::string utcTime(std::int64_t ms);

} // namespace board::json
