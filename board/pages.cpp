/*
 * Renders the board's HTML pages as strings. head and Foot wrap every page, index lists the
 * courses, course shows one course's picture, ranking table and page links, and notFound answers
 * for anything else. Player and course names pass through escape before they enter the markup,
 * while sha256 strings, run identifiers and numbers are put in as they come. seconds and japanDate
 * format the times and dates in the table, and styleSheet returns the one style sheet that every
 * page links to at /style.css.
 */
#include "pages.h"

#include <ctime>

namespace board::pages {

namespace {

std::string head(std::string_view title)
{
    // The title is escaped here, so callers pass it unescaped.
    return "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<link rel=\"stylesheet\" href=\"/style.css\">\n<title>" +
           escape(title) + "</title>\n</head>\n<body>\n";
}

const char* const Foot = "<footer><a href=\"/\">Zorvak ランキング</a> ・ 記録はすべてゲームと同じ判定で確かめています。"
                         "</footer>\n</body>\n</html>\n";

std::string coursePath(const std::string& sha256)
{
    return "/courses/" + sha256;
}

} // namespace

std::string escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Works byte by byte. Multi-byte UTF-8 passes through unchanged because none of its bytes
    // equal these ASCII characters. Escaping all five characters lets the result go into element
    // text and into both double- and single-quoted attribute values.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string seconds(std::int64_t hundredths)
{
    char text[32];
    // Splits hundredths into whole seconds and a two-digit remainder: 1234 gives "12.34" and 5
    // gives "0.05".
    std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(hundredths / 100),
                  static_cast<long long>(hundredths % 100));
    return text;
}

std::string japanDate(std::int64_t ms)
{
    // Japan time is UTC+9 with no daylight saving, so the moment is moved 9 hours and then
    // formatted as UTC: 0 ms gives "1970-01-01 09:00".
    const std::time_t t = std::time_t(ms / 1000) + 9 * 3600;
    std::tm tm {};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}

std::string index(const std::vector<CourseSummary>& courses)
{
    std::string html = head("Zorvak ランキング");
    html += "<header><h1>Zorvak ランキング</h1>\n<p>コースごとのベストタイムです。"
            "どの記録もゲームと同じ判定で確かめています。</p></header>\n<main>\n<ul class=\"courses\">\n";
    for (const CourseSummary& c : courses) {
        // The link and the thumbnail share coursePath; the thumbnail adds /picture.png to it.
        html += "<li><a href=\"" + coursePath(c.sha256) + "\"><img src=\"" + coursePath(c.sha256) +
                "/picture.png\" alt=\"\" width=\"160\" height=\"120\" loading=\"lazy\">"
                "<span class=\"name\">" +
                escape(c.name) + "</span></a><span class=\"facts\">" +
                (c.builtin ? "ゲームのステージ ・ " : "共有コース ・ ") + std::to_string(c.players) + "人";
        // The best time is shown only when the course has one.
        if (c.best)
            html += " ・ 最高 " + seconds(*c.best) + " 秒";
        html += "</span></li>\n";
    }
    html += "</ul>\n";
    // The empty-list message follows the empty list.
    if (courses.empty())
        html += "<p>コースがまだありません。</p>\n";
    html += "</main>\n";
    html += Foot;
    return html;
}

std::string course(const CourseSummary& c, const std::vector<RankEntry>& entries, int page, bool more)
{
    // head escapes the title, so the raw course name is passed here.
    std::string html = head(c.name + " - Zorvak ランキング");
    html += "<header><p><a href=\"/\">← コースの一覧</a></p><h1>" + escape(c.name) + "</h1>\n<p>" +
            (c.builtin ? "ゲームのステージ" : "共有コース") + " ・ " + std::to_string(c.players) +
            "人が記録を登録しています。</p></header>\n<main>\n";
    html += "<figure><img class=\"course\" src=\"" + coursePath(c.sha256) +
            "/picture.png\" alt=\"コースの画像\"><figcaption><a href=\"/api/courses/" + c.sha256 +
            "/picture\" download>コースの画像 (BMP) をダウンロード</a></figcaption></figure>\n";
    // An empty later page gets a different message from a course with no records at all.
    if (entries.empty()) {
        html += "<p>" + std::string(page > 0 ? "このページに記録はありません。" : "記録はまだありません。") + "</p>\n";
    } else {
        html += "<table>\n<thead><tr><th>順位</th><th>名前</th><th>タイム</th><th>日付（日本時間）</th>"
                "<th>記録</th></tr></thead>\n<tbody>\n";
        for (const RankEntry& e : entries)
            html += "<tr><td class=\"rank\">" + std::to_string(e.rank) + "</td><td class=\"name\">" + escape(e.name) +
                    "</td><td class=\"time\">" + seconds(e.hundredths) + " 秒</td><td class=\"date\">" +
                    japanDate(e.playedMs) + "</td><td><a href=\"/api/runs/" + e.run +
                    "\" download>ダウンロード</a></td></tr>\n";
        html += "</tbody>\n</table>\n";
    }
    // The navigation appears only when there is a previous or a next page.
    if (page > 0 || more) {
        html += "<nav class=\"pages\">";
        if (page > 0)
            html += "<a href=\"" + coursePath(c.sha256) + (page > 1 ? "?page=" + std::to_string(page - 1) : "") +
                    "\">← 前の100件</a> ";
        if (more)
            html += "<a href=\"" + coursePath(c.sha256) + "?page=" + std::to_string(page + 1) + "\">次の100件 →</a>";
        html += "</nav>\n";
    }
    html += "</main>\n";
    html += Foot;
    return html;
}

std::string notFound()
{
    return head("見つかりません - Zorvak ランキング") +
           "<header><h1>見つかりません</h1></header>\n<main><p>このページはありません。</p></main>\n" + Foot;
}

const std::string& styleSheet()
{
    // A function-local static is built on the first call, so the returned reference stays valid
    // for the rest of the program.
    static const std::string css = R"css(:root { color-scheme: light dark; }
body { font-family: "IPAPGothic", "Noto Sans CJK JP", sans-serif; margin: 0 auto; max-width: 52rem;
       padding: 0.5rem 1rem 2rem; line-height: 1.6; }
h1 { font-size: 1.5rem; margin: 0.5rem 0; overflow-wrap: anywhere; }
a { color: #0a58ca; }
@media (prefers-color-scheme: dark) { a { color: #7cb3ff; } }
ul.courses { list-style: none; padding: 0; display: grid; gap: 0.75rem;
             grid-template-columns: repeat(auto-fill, minmax(10.5rem, 1fr)); }
ul.courses li { border: 1px solid #8884; border-radius: 0.4rem; padding: 0.4rem; }
ul.courses a { display: block; text-decoration: none; }
ul.courses img { width: 100%; height: auto; image-rendering: pixelated; display: block; }
.name { overflow-wrap: anywhere; }
ul.courses .name { display: block; font-weight: bold; margin-top: 0.2rem; }
.facts { font-size: 0.85rem; opacity: 0.8; }
figure { margin: 0 0 1rem; }
img.course { width: 100%; max-width: 480px; height: auto; image-rendering: pixelated; border: 1px solid #8886; }
table { border-collapse: collapse; width: 100%; }
th, td { padding: 0.3rem 0.4rem; border-bottom: 1px solid #8884; text-align: left; }
th { white-space: nowrap; font-size: 0.9rem; }
td.rank, td.time { text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums; }
@media (max-width: 30rem) { body { padding: 0.5rem; } th, td { padding: 0.25rem 0.2rem; font-size: 0.85rem; }
                            td.date { font-size: 0.75rem; } }
nav.pages { margin: 1rem 0; display: flex; justify-content: space-between; }
footer { margin-top: 2rem; font-size: 0.8rem; opacity: 0.8; }
)css";
    return css;
}

} // namespace board::pages
