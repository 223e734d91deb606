#include "run_statistics.h"

#include "regular_file.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t ChunkBytes = 1 << 20;
constexpr std::size_t MaxStageBytes = 4096;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "12.34", "12.3", "12" as hundredths; nothing for anything else.
std::optional<int> parseSeconds(std::string_view s)
{
    const std::size_t dot = s.find('.');
    const std::string_view whole = s.substr(0, dot);
    const std::string_view part = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    if (whole.empty() || whole.size() > 6 || part.size() > 2 || (dot != std::string_view::npos && part.empty()))
        return std::nullopt;
    int v = 0;
    for (const char c : whole) {
        if (!isDigit(c))
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    int h = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        const char c = i < part.size() ? part[i] : '0';
        if (!isDigit(c))
            return std::nullopt;
        h = h * 10 + (c - '0');
    }
    return v * 100 + h;
}

std::optional<int> parseCoordinate(std::string_view s)
{
    const bool negative = !s.empty() && s.front() == '-';
    if (negative)
        s.remove_prefix(1);
    if (s.empty() || s.size() > 5)
        return std::nullopt;
    int v = 0;
    for (const char c : s) {
        if (!isDigit(c))
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    // A pixel as the log keeps it: a 16-bit value, -32768 to 32767.
    if (v > (negative ? 32768 : 32767))
        return std::nullopt;
    return negative ? -v : v;
}

std::optional<RunOutcome> parseOutcome(std::string_view s)
{
    for (int i = 0; i < RunOutcomeCount; ++i)
        if (s == outcomeName(RunOutcome(i)))
            return RunOutcome(i);
    return std::nullopt;
}

// "2025-03-01T21:04:17": printable ASCII, the shape of a date and a time.
bool plausibleTime(std::string_view s)
{
    if (s.size() < 19 || s.size() > 40 || s[4] != '-' || s[7] != '-' || s[10] != 'T')
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

} // namespace

std::optional<int> StageStatistics::best() const
{
    if (clearTimes.empty())
        return std::nullopt;
    return *std::min_element(clearTimes.begin(), clearTimes.end());
}

std::optional<double> StageStatistics::meanOfLast(int n) const
{
    if (clearTimes.empty() || n <= 0)
        return std::nullopt;
    const std::size_t count = std::min<std::size_t>(std::size_t(n), clearTimes.size());
    double sum = 0;
    for (std::size_t i = clearTimes.size() - count; i < clearTimes.size(); ++i)
        sum += clearTimes[i];
    return sum / double(count);
}

void RunStatistics::reset()
{
    *this = RunStatistics();
}

const StageStatistics* RunStatistics::stage(const QString& key) const
{
    const auto it = index_.find(key.toStdString());
    return it == index_.end() || it->second < 0 ? nullptr : &stats_[std::size_t(it->second)];
}

int RunStatistics::stageIndex(const std::string& key)
{
    if (const auto it = index_.find(key); it != index_.end())
        return it->second;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = utf8(QByteArrayView(key.data(), qsizetype(key.size())));
    const bool valid = !utf8.hasError() && !name.isEmpty() && !name.contains(QChar(0));
    const int index = valid ? int(stats_.size()) : -1;
    index_.emplace(key, index);
    if (valid) {
        stats_.emplace_back();
        names_ << name;
    }
    return index;
}

void RunStatistics::endField()
{
    if (fields_ < int(ends_.size()))
        ends_[std::size_t(fields_)] = record_.size();
    ++fields_;
}

void RunStatistics::endRecord()
{
    const int lines = lineBreaks_ + 1;
    const bool blank = fields_ == 1 && record_.empty() && !bad_;
    const auto fieldAt = [&](int i) {
        const std::size_t begin = i == 0 ? 0 : ends_[std::size_t(i - 1)];
        return std::string_view(record_).substr(begin, ends_[std::size_t(i)] - begin);
    };
    bool read = false;
    if (!blank && !bad_ && fields_ == 6) {
        const std::string_view when = fieldAt(0), key = fieldAt(1), seconds = fieldAt(3);
        const auto outcome = parseOutcome(fieldAt(2));
        const auto x = parseCoordinate(fieldAt(4)), y = parseCoordinate(fieldAt(5));
        const std::optional<int> time = parseSeconds(seconds);
        if (when == "when" && key == "stage") {
            read = true; // the header (also where two logs were joined)
        } else if (outcome && x && y && (seconds.empty() || time) && plausibleTime(when) && !key.empty()
                   && key.size() <= MaxStageBytes) {
            const int index = stageIndex(std::string(key));
            if (index >= 0) {
                StageStatistics& s = stats_[std::size_t(index)];
                ++s.tries;
                ++s.outcomes[std::size_t(*outcome)];
                if (*outcome == RunOutcome::Clear) {
                    ++s.clears;
                    if (time)
                        s.clearTimes.push_back(*time);
                } else {
                    s.failures.push_back({std::int16_t(*x), std::int16_t(*y)});
                }
                ++runs_;
                last_ = index;
                read = true;
            }
        }
    }
    if (!read && !blank)
        skipped_ += lines;
    state_ = State::FieldStart;
    record_.clear();
    fields_ = 0;
    bad_ = false;
    lineBreaks_ = 0;
    recordBytes_ = 0;
}

void RunStatistics::feed(const char* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (state_ != State::Skipping && ++recordBytes_ > MaxRecordBytes) {
            // No line of the log is this long (a quote never closed, a file
            // that is no log): skipped up to the next line break.
            bad_ = true;
            state_ = State::Skipping;
        }
        switch (state_) {
        case State::Skipping:
            if (c == '\n')
                endRecord();
            break;
        case State::FieldStart:
            if (c == '"') {
                state_ = State::Quoted;
                break;
            }
            state_ = State::Unquoted;
            [[fallthrough]];
        case State::Unquoted:
            if (c == ',') {
                endField();
                state_ = State::FieldStart;
            } else if (c == '\n') {
                if (!record_.empty() && record_.back() == '\r'
                    && (fields_ == 0 || ends_[std::size_t(std::min(fields_, 6) - 1)] < record_.size()))
                    record_.pop_back(); // a line ended as "\r\n"
                endField();
                endRecord();
            } else {
                if (c == '"')
                    bad_ = true; // a quote inside an unquoted field
                record_.push_back(c);
            }
            break;
        case State::Quoted:
            if (c == '"')
                state_ = State::QuoteInQuoted;
            else {
                if (c == '\n')
                    ++lineBreaks_;
                record_.push_back(c);
            }
            break;
        case State::QuoteInQuoted:
            if (c == '"') {
                record_.push_back('"');
                state_ = State::Quoted;
                break;
            }
            state_ = State::AfterQuoted;
            [[fallthrough]];
        case State::AfterQuoted:
            if (c == ',') {
                endField();
                state_ = State::FieldStart;
            } else if (c == '\n') {
                endField();
                endRecord();
            } else if (c != '\r') {
                bad_ = true; // text after a closing quote
                record_.push_back(c);
            }
            break;
        }
    }
}

bool RunStatistics::refresh(const QString& path, QString* why)
{
    // Only a regular file is read: a FIFO would never end (or never open), a
    // device could be anything, a link could name any file.
    RegularOpen opened = RegularOpen::Missing;
    int error = 0;
    const int fd = openUnlinkedRegularFile(path, O_RDONLY, &opened, &error);
    if (fd < 0) {
        if (opened == RegularOpen::Missing) {
            reset();
            return true;
        }
        if (why)
            *why = opened == RegularOpen::Link       ? QStringLiteral("シンボリックリンクです。リンクが指す先は読みません")
                   : opened == RegularOpen::NotAFile ? QStringLiteral("普通のファイルではありません（フォルダー、名前付きパイプ、デバイスなど）")
                                                     : QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        if (why)
            *why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    // Another file in its place, or the same one cut short: read from the start.
    if (std::uint64_t(st.st_dev) != device_ || std::uint64_t(st.st_ino) != inode_ || st.st_size < offset_) {
        reset();
        device_ = std::uint64_t(st.st_dev);
        inode_ = std::uint64_t(st.st_ino);
    }
    std::vector<char> chunk(ChunkBytes);
    for (;;) {
        const ssize_t n = ::pread(fd, chunk.data(), chunk.size(), off_t(offset_));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (why)
                *why = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        feed(chunk.data(), std::size_t(n));
        offset_ += n;
    }
    ::close(fd);
    return true;
}
