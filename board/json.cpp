/*
 * Builds compact JSON text by joining strings. quote escapes UTF-8 text; number, boolean, null and
 * orNull give scalar values; object and array join values the caller has already written as JSON,
 * so nesting works by passing one call's result into another. object quotes only the keys, and
 * member values and array elements go in exactly as given. utcTime writes a millisecond timestamp
 * as UTC text to the second.
 */
#include "json.h"

#include <ctime>

namespace board::json {

std::string quote(std::string_view text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The byte is read as unsigned so that bytes from 0x80 up compare as 0x80–0xFF and index
        // Hex correctly after the shift.
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '<':
        case '>':
        case '&':
            out += "\\u00";
            out += Hex[c >> 4];
            out += Hex[c & 15];
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += Hex[c >> 4];
                out += Hex[c & 15];
            } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                       (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                        static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                // U+2028, U+2029
                out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                // Skips the two continuation bytes that were already written as part of the
                // escape; the loop's ++i then moves past the third.
                i += 2;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
    return out;
}

std::string number(std::int64_t n)
{
    return std::to_string(n);
}

std::string boolean(bool b)
{
    return b ? "true" : "false";
}

std::string null()
{
    return "null";
}

std::string orNull(const std::optional<std::int64_t>& n)
{
    return n ? number(*n) : null();
}

namespace {

template <class Members>
std::string objectOf(const Members& members)
{
    std::string out = "{";
    bool first = true;
    // first keeps the comma out of the front of the list, and an empty list gives "{}".
    for (const Member& m : members) {
        if (!first)
            out += ',';
        first = false;
        out += quote(m.key);
        out += ':';
        out += m.value;
    }
    out += '}';
    return out;
}

} // namespace

std::string object(std::initializer_list<Member> members)
{
    return objectOf(members);
}

std::string object(const std::vector<Member>& members)
{
    return objectOf(members);
}

std::string array(const std::vector<std::string>& values)
{
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            out += ',';
        out += values[i];
    }
    out += ']';
    return out;
}

std::string utcTime(std::int64_t ms)
{
    // Rounds toward minus infinity rather than toward zero: -1 ms gives (-1 - 999) / 1000 = -1 s,
    // which is 1969-12-31T23:59:59Z, not the epoch.
    const std::time_t seconds = std::time_t(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm tm {};
    gmtime_r(&seconds, &tm);
    // "YYYY-MM-DDTHH:MM:SSZ" is 20 characters plus the terminator for a four-digit year, well
    // within 32.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

} // namespace board::json
