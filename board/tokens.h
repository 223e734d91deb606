#pragma once
// A player's token: 32 random bytes, given once as 64 hex digits. The board
// keeps only the token's SHA-256.
#include <optional>
#include <string>
#include <string_view>

namespace board {

// 32 bytes from the kernel's random source (getrandom).
std::string newToken();

std::string hexOf(std::string_view bytes);
// The value of a hex digit (either case), -1 for any other character.
int hexDigit(char c);
// The bytes of exactly `bytes` bytes written as hex digits (either case); nothing otherwise.
std::optional<std::string> bytesOfHex(std::string_view hex, std::size_t bytes);

// The SHA-256 of the bytes (32 bytes).
std::string sha256Of(std::string_view bytes);

// The token an Authorization header carries ("Bearer" and 64 hex digits), as its bytes.
std::optional<std::string> bearerToken(std::string_view authorization);

// Whether a text is a checksum as the board names courses and runs: 64 hex
// digits, lower case.
bool isSha256Hex(std::string_view text);

} // namespace board
