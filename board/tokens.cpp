/*
 * Makes player tokens and reads them back: newToken draws 32 random bytes, hexOf writes bytes as
 * lower-case hex, and bearerToken turns an Authorization header back into the 32 bytes through
 * bytesOfHex. sha256Of gives the raw 32-byte digest, whose hexOf form is the 64-digit lower-case
 * text isSha256Hex accepts.
 */
#include "tokens.h"

#include <QCryptographicHash>

#include <cctype>
#include <cerrno>
#include <stdexcept>
#include <sys/random.h>

namespace board {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string newToken()
{
    std::string bytes(32, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may fill less than asked, so the loop keeps writing after what it already has
        // until all 32 bytes are set.
        const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            // A call interrupted by a signal is simply retried; any other failure throws rather
            // than return a short or predictable token.
            if (errno == EINTR)
                continue;
            throw std::runtime_error("no random source");
        }
        filled += std::size_t(n);
    }
    return bytes;
}

std::string hexOf(std::string_view bytes)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        // The high nibble is written first, so the byte 0xA7 gives 10 → 'a', then 7 → '7', making
        // "a7".
        hex += Digits[b >> 4];
        hex += Digits[b & 15];
    }
    return hex;
}

std::optional<std::string> bytesOfHex(std::string_view hex, std::size_t bytes)
{
    // The length is checked before any digit, so "0aFF" with bytes = 2 gives {0x0a, 0xff}, while
    // "0aF" gives nothing.
    if (hex.size() != bytes * 2)
        return std::nullopt;
    std::string out(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) {
        const int hi = hexDigit(hex[2 * i]), lo = hexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out[i] = char(hi * 16 + lo);
    }
    return out;
}

std::string sha256Of(std::string_view bytes)
{
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())), QCryptographicHash::Sha256);
    return std::string(digest.constData(), std::size_t(digest.size()));
}

std::optional<std::string> bearerToken(std::string_view authorization)
{
    // The scheme is case-insensitive; one or more spaces follow it.
    if (authorization.size() < 7)
        return std::nullopt;
    const std::string_view scheme = authorization.substr(0, 6);
    for (std::size_t i = 0; i < 6; ++i)
        if (std::tolower(static_cast<unsigned char>(scheme[i])) != "bearer"[i])
            return std::nullopt;
    std::string_view rest = authorization.substr(6);
    if (rest.empty() || rest.front() != ' ')
        return std::nullopt;
    // Spaces are trimmed on both ends, so "bearer   <64 digits>  " still yields the token.
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == ' ')
        rest.remove_suffix(1);
    return bytesOfHex(rest, 32);
}

bool isSha256Hex(std::string_view text)
{
    if (text.size() != 64)
        return false;
    // Upper-case digits are rejected here, although bytesOfHex accepts them.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

} // namespace board
