#pragma once
// The board's web pages: plain HTML made on the server, Japanese, UTF-8, one
// style sheet and no script, laid out for a phone as well as a desk. Every
// text a person chose (player and course names) is escaped.
#include "store.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace board::pages {

std::string escape(std::string_view text);
// "12.34": hundredths as seconds.
std::string seconds(std::int64_t hundredths);
// "2025-03-01 21:04": a moment in Japan time.
std::string japanDate(std::int64_t ms);

// "/": every course, the built-in ones first, then the most played.
std::string index(const std::vector<CourseSummary>& courses);
// "/courses/{sha256}": the course's picture, its table (one page of it: entries
// from rank first + 1) and the download links.
std::string course(const CourseSummary& course, const std::vector<RankEntry>& entries, int page, bool more);
std::string notFound();
const std::string& styleSheet();

} // namespace board::pages
