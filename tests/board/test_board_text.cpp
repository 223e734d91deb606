// What the board reads and writes as text: names people choose, tokens in
// headers, JSON and the command line.
#include "json.h"
#include "names.h"
#include "options.h"
#include "pages.h"
#include "tokens.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace board;

namespace {

TEST(Names, AreCheckedAndFoldedAsTheirReadersSeeThem)
{
    struct Case {
        QString raw;
        const char* code; // "" when it can be used
        QString kept;
    };
    // For failing cases `kept` is never compared, since `name` is checked only when ok() holds.
    const QString ok;
    // The limit is 32 characters, not bytes: 32 hiragana pass, while 33 ASCII letters fail. "e"
    // plus a combining accent plus 31 x's is 33 code points, but NFC composes it into 32.
    // Markup-like names are kept exactly as typed.
    const Case cases[] = {
        {QStringLiteral("Alice"), "", QStringLiteral("Alice")},
        {QStringLiteral("まり　たろう"), "", QStringLiteral("まり　たろう")},
        {QStringLiteral("<img src=x onerror=alert(1)>"), "", QStringLiteral("<img src=x onerror=alert(1)>")},
        {QStringLiteral("🎌 runner"), "", QStringLiteral("🎌 runner")},
        {QString(32, QChar(0x3042)), "", QString(32, QChar(0x3042))},
        // Decomposed letters are kept composed (NFC), and counted so.
        {QStringLiteral("e\u0301") + QString(31, QLatin1Char('x')), "", QStringLiteral("\u00e9") + QString(31, QLatin1Char('x'))},
        {QString(), "name-empty", ok},
        {QString(33, QLatin1Char('x')), "name-too-long", ok},
        {QStringLiteral("a\u0007b"), "name-invisible", ok},      // a control character
        {QStringLiteral("a\u200bb"), "name-invisible", ok},      // zero width space
        {QStringLiteral("a\u202eb"), "name-invisible", ok},      // right-to-left override
        {QStringLiteral("a\ufeffb"), "name-invisible", ok},      // byte order mark
        {QStringLiteral("a\u00a0b"), "name-invisible", ok},      // no-break space
        {QStringLiteral("a\u2028b"), "name-invisible", ok},      // line separator
        {QStringLiteral("\u3164"), "name-invisible", ok},        // Hangul filler
        {QStringLiteral("a\ufe0fb"), "name-invisible", ok},      // variation selector
        {QStringLiteral("\ue000"), "name-invisible", ok},        // private use
        {QStringLiteral("\u2800"), "name-invisible", ok},        // blank Braille pattern
        {QStringLiteral("a") + QString::fromUcs4(U"\U000E0041"), "name-invisible", ok}, // tag letter
        {QString(QChar(0xD800)), "name-invisible", ok},          // a lone surrogate
        {QStringLiteral(" Alice"), "name-space", ok},
        {QStringLiteral("Alice\u3000"), "name-space", ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        const NameCheck check = checkName(c.raw, 32);
        EXPECT_EQ(check.code.toStdString(), c.code);
        EXPECT_EQ(check.ok(), std::string(c.code).empty());
        if (check.ok()) {
            EXPECT_EQ(check.name, c.kept);
        } else {
            // Every refused name carries a reason for the player.
            EXPECT_FALSE(check.reason.isEmpty());
        }
    }
    // One name whatever its case or width.
    EXPECT_EQ(nameKey(QStringLiteral("Alice")), nameKey(QStringLiteral("ALICE")));
    EXPECT_EQ(nameKey(QStringLiteral("Alice")), nameKey(QStringLiteral("ＡＬＩＣＥ")));
    EXPECT_NE(nameKey(QStringLiteral("Alice")), nameKey(QStringLiteral("Alicia")));
    EXPECT_EQ(checkName(QStringLiteral("ＡＢＣ"), 32).key, checkName(QStringLiteral("abc"), 32).key);
}

TEST(Tokens, AreReadOnlyFromABearerHeaderOfSixtyFourHexDigits)
{
    const std::string token = newToken();
    // A token is 32 raw bytes, written as 64 hex digits in a header. Two calls give different
    // tokens.
    EXPECT_EQ(token.size(), 32u);
    EXPECT_NE(newToken(), token);
    const std::string hex = hexOf(token);
    EXPECT_EQ(bearerToken("Bearer " + hex), token);
    // The scheme's case, extra spaces and a trailing space are all accepted, as are upper-case hex
    // digits.
    EXPECT_EQ(bearerToken("bearer   " + hex + " "), token);
    std::string upper = hex;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(bearerToken("BEARER " + upper), token);
    // Rejected: an empty header, a scheme with no token, 63 or 65 digits, another scheme, no space
    // before the token, and a non-hex character.
    for (const std::string& bad : std::vector<std::string>{std::string(), "Bearer", "Bearer " + hex.substr(1), "Bearer " + hex + "0",
                                   "Basic " + hex, "Bearer" + hex, "Bearer " + hex.substr(0, 63) + "g"})
        EXPECT_FALSE(bearerToken(bad)) << bad;
    // The digest of "abc" is checked against the standard SHA-256 test vector.
    EXPECT_EQ(hexOf(sha256Of("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE(isSha256Hex(hexOf(sha256Of(""))));
    // isSha256Hex needs exactly 64 lower-case digits.
    EXPECT_FALSE(isSha256Hex(std::string(63, 'a')));
    EXPECT_FALSE(isSha256Hex(std::string(64, 'A')));
}

TEST(Json, QuotesAnyTextSoThatItParsesBackAndIsSafeInAPage)
{
    const std::string texts[] = {"plain", "「ステージ1」", "quote \" backslash \\ slash /", "line\nbreak\ttab\r",
                                 std::string("nul\0byte", 8), "</script><img src=x>&amp;", "\x7f\x01",
                                 "sep \u2028 \u2029 end"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::string quoted = json::quote(text);
        // The quoted text must not contain <, >, &, U+2028 or U+2029, and no byte below 0x20 may
        // appear raw. It must still parse back through Qt's JSON reader to the original text,
        // including the NUL byte.
        for (const char* unsafe : {"<", ">", "&", "\u2028", "\u2029"})
            EXPECT_EQ(quoted.find(unsafe), std::string::npos) << unsafe;
        for (char c : quoted)
            EXPECT_GE(static_cast<unsigned char>(c), 0x20);
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json::object({{"t", quoted}})));
        EXPECT_EQ(doc.object().value(QLatin1String("t")).toString().toStdString(), text);
    }
    EXPECT_EQ(json::utcTime(0), "1970-01-01T00:00:00Z");
    // utcTime takes milliseconds and drops the fraction, so 999 ms do not round up.
    EXPECT_EQ(json::utcTime(1'700'000'000'999), "2023-11-14T22:13:20Z");
    // Hundredths are shown with two decimals: 1234 gives 12.34 and 5 gives 0.05.
    EXPECT_EQ(pages::seconds(1234), "12.34");
    EXPECT_EQ(pages::seconds(5), "0.05");
    // The instant is shown nine hours ahead of UTC: 22:13 becomes 07:13 the next day.
    EXPECT_EQ(pages::japanDate(1'700'000'000'000), "2023-11-15 07:13");
    EXPECT_EQ(pages::escape("<a href=\"x\" title='y'>&</a>"), "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;");
}

TEST(CommandLine, TakesTheListenAddressDatabaseAndLimits)
{
    std::string why;
    // With no arguments, the server listens on loopback port 8270 and uses an SQLite file. The
    // public URL is built from the listen address.
    const auto defaults = parseOptions({}, &why);
    ASSERT_TRUE(defaults) << why;
    EXPECT_EQ(defaults->server.address, "127.0.0.1");
    EXPECT_EQ(defaults->server.port, 8270);
    EXPECT_EQ(defaults->database.engine, Engine::SQLite);
    EXPECT_NE(defaults->database.target.find("/Zorvak/board.sqlite"), std::string::npos);
    EXPECT_EQ(defaults->board.publicUrl, "http://127.0.0.1:8270");

    // A bracketed IPv6 listen address is split into address and port. The public URL's trailing
    // slash is dropped, and the per-address connection limit follows --max-connections when not
    // given.
    const auto given = parseOptions({"--listen", "[::1]:9000", "--database=postgresql://board@db/board",
                                     "--public-url", "https://board.example/zorvak/", "--trust-proxy", "127.0.0.1",
                                     "--rate-limit", "runs-per-player=5/60", "--header-timeout", "3",
                                     "--max-connections", "10"},
                                    &why);
    ASSERT_TRUE(given) << why;
    EXPECT_EQ(given->server.address, "::1");
    EXPECT_EQ(given->server.port, 9000);
    EXPECT_EQ(given->database.engine, Engine::PostgreSQL);
    EXPECT_EQ(given->board.publicUrl, "https://board.example/zorvak");
    EXPECT_EQ(given->server.trustedProxies, std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(given->board.limits.runsPerPlayer.count, 5);
    EXPECT_EQ(given->board.limits.runsPerPlayer.seconds, 60);
    EXPECT_EQ(given->server.headerTimeout, std::chrono::seconds(3));
    EXPECT_EQ(given->server.maxConnections, 10);
    EXPECT_EQ(given->server.maxConnectionsPerAddress, 10);
    EXPECT_EQ(listenUrl("::1", 9000), "http://[::1]:9000");

    // Each mistake is refused with a reason. The list covers a listen with no host, unbracketed
    // IPv6, a port above 65535, an unsupported database or public URL scheme, quote or markup
    // characters in the URL, an unknown rate-limit name, a rate with no seconds, zero workers, a
    // non-numeric timeout, an unknown option and a missing value.
    const std::vector<std::vector<std::string>> mistakes = {
        {"--listen", "8270"},         {"--listen", "::1:8270"},        {"--listen", "127.0.0.1:70000"},
        {"--database", "mysql://x"},  {"--public-url", "ftp://x"},     {"--public-url", "http://x/\"><script>"},
        {"--rate-limit", "runs=1/1"}, {"--rate-limit", "runs-per-player=1"}, {"--workers", "0"},
        {"--header-timeout", "x"},    {"--frobnicate"},                {"--listen"},
    };
    for (const auto& m : mistakes) {
        SCOPED_TRACE(m[0] + (m.size() > 1 ? " " + m[1] : ""));
        EXPECT_FALSE(parseOptions(m, &why));
        EXPECT_FALSE(why.empty());
    }
    // --help and -v parse successfully and only set their flags.
    EXPECT_TRUE(parseOptions({"--help"}, &why)->help);
    EXPECT_TRUE(parseOptions({"-v"}, &why)->version);
}

} // namespace
