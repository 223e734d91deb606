/*
 * Builds per-stage figures from the run log by reading it as CSV, a byte at a time but resumable
 * at any point. refresh opens the file, decides from its device, inode and size whether to start
 * over, and hands the bytes past offset_ to feed in chunks. feed is a state machine that fills
 * record_ and ends_, calling endField at each comma and endRecord at each line break; takePlain
 * runs through stretches of ordinary bytes. endRecord checks the six fields, interns the key
 * through stageIndex into the key blocks and the hash index, and links the run into its stage's
 * chain of lastRun_ and Run::previous. stageAt walks that chain only when asked.
 */
#include "run_statistics.h"

#include "regular_file.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes asked of each pread in refresh: 1 MiB.
constexpr std::size_t ChunkBytes = 1 << 20;
// Longer keys are skipped; this keeps each key's length within the 13 bits of its span (at most
// 8191) and inside one key block.
constexpr std::size_t MaxStageBytes = 4096;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "12.34", "12.3", "12" as hundredths; nothing for anything else.
std::optional<int> parseSeconds(std::string_view s)
{
    // Example: "3.25" gives whole "3" and part "25", so 325; "12.3" pads its part to "30", so
    // 1230; "12." and ".5" are refused, as is any sign.
    const std::size_t dot = s.find('.');
    const std::string_view whole = s.substr(0, dot);
    const std::string_view part = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    // Six whole digits at most: 999999.99 is 99999999 hundredths, which still fits in the 28 bits
    // endRecord stores as the time plus one.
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
    // Only a leading minus is taken; "-" alone is left empty and refused below.
    const bool negative = !s.empty() && s.front() == '-';
    if (negative)
        s.remove_prefix(1);
    // Five digits bound the value to 99999, so v cannot overflow before the range check.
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
    // Exact, case-sensitive match against each outcome's name.
    for (int i = 0; i < RunOutcomeCount; ++i)
        if (s == outcomeName(RunOutcome(i)))
            return RunOutcome(i);
    return std::nullopt;
}

// "2025-03-01T21:04:17": printable ASCII, the shape of a date and a time.
bool plausibleTime(std::string_view s)
{
    // The size is checked first so that s[10] is always in range; only the dashes and the 'T' are
    // checked, so a zone suffix of up to 40 bytes in all is allowed.
    if (s.size() < 19 || s.size() > 40 || s[4] != '-' || s[7] != '-' || s[10] != 'T')
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// Strict UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
bool validUtf8(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        char32_t v = 0, least = 0;
        // The lead byte sets how many continuation bytes follow and the smallest value that length
        // may encode; an overlong form such as C0 80 decodes below that smallest value and is
        // refused.
        if ((c & 0xE0) == 0xC0) {
            more = 1, v = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, v = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, v = c & 0x07, least = 0x10000;
        } else {
            // A stray continuation byte (80 to BF) or a lead byte F8 and above.
            return false;
        }
        // p is on the lead byte, so more continuation bytes need end - p to be at least more + 1.
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            v = (v << 6) | (p[i] & 0x3F);
        }
        if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

} // namespace

std::optional<int> StageStatistics::best() const
{
    if (clearTimes.empty())
        return std::nullopt;
    // Clears without a time never enter clearTimes, so they cannot be the best.
    return *std::min_element(clearTimes.begin(), clearTimes.end());
}

std::optional<double> StageStatistics::meanOfLast(int n) const
{
    if (clearTimes.empty() || n <= 0)
        return std::nullopt;
    // Example: five clear times and n = 3 averages the last three; n beyond the count averages
    // them all.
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

std::string_view RunStatistics::keyAt(int index) const
{
    const std::uint64_t span = keySpans_[std::size_t(index)];
    // A span is start << 13 | length; the start's bits above KeyBlockBits pick the block and the
    // low 19 bits the offset, e.g. start 2^19 + 10 is block 1, byte 10.
    const std::uint64_t start = span >> 13;
    return std::string_view(keyBlocks_[std::size_t(start >> KeyBlockBits)].get()
                                + (start & ((std::uint64_t(1) << KeyBlockBits) - 1)),
                            std::size_t(span & 0x1FFF));
}

QString RunStatistics::stageName(int index) const
{
    const std::string_view key = keyAt(index);
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

QStringList RunStatistics::stages() const
{
    QStringList names;
    names.reserve(stageCount());
    for (int i = 0; i < stageCount(); ++i)
        names << stageName(i);
    return names;
}

// A slot of the index: the stage's index + 1 in the high half (0: free), the
// low half of its key's hash in the low half, so that a look compares keys only
// where the hashes agree, and a larger index places each stage again without
// hashing its key again (no index has more than 2^32 slots).
namespace {

std::uint64_t slotOf(int index, std::size_t hash)
{
    // Index + 1 keeps a used slot nonzero even for stage 0, whose slot has 1 in its high half.
    return std::uint64_t(std::uint32_t(index + 1)) << 32 | std::uint32_t(hash);
}

int stageOf(std::uint64_t slot)
{
    return int(slot >> 32) - 1;
}

} // namespace

int RunStatistics::find(std::string_view key, std::size_t hash) const
{
    if (slots_.empty())
        return -1;
    // The table size is always a power of two (64, then doubled by grow), so the mask wraps the
    // linear probe.
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t tag = std::uint32_t(hash);
    // Ends because the table is never more than half full, so a free slot is always met.
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint64_t slot = slots_[at];
        if (slot == 0)
            return -1;
        if (std::uint32_t(slot) == tag && keyAt(stageOf(slot)) == key)
            return stageOf(slot);
    }
}

int RunStatistics::indexOf(const QString& key) const
{
    const QByteArray utf8 = key.toUtf8();
    const std::string_view k(utf8.constData(), std::size_t(utf8.size()));
    // Hashed exactly as stageIndex hashes, so a lookup lands where the insert placed the key.
    return find(k, std::hash<std::string_view>{}(k));
}

void RunStatistics::grow()
{
    // Kept at most half full, so a look finds its stage or a free slot soon.
    std::vector<std::uint64_t> table(std::max<std::size_t>(64, slots_.size() * 2), 0);
    const std::size_t mask = table.size() - 1;
    for (const std::uint64_t slot : slots_) {
        if (slot == 0)
            continue;
        // The mask has fewer than 32 bits, so the stored tag masked gives the same start as the
        // full hash did.
        std::size_t at = std::uint32_t(slot) & mask;
        while (table[at] != 0)
            at = (at + 1) & mask;
        table[at] = slot;
    }
    slots_ = std::move(table);
}

std::optional<StageStatistics> RunStatistics::stage(const QString& key) const
{
    const int index = indexOf(key);
    if (index < 0)
        return std::nullopt;
    return stageAt(index);
}

StageStatistics RunStatistics::stageAt(int index) const
{
    // The stage's runs, newest first, turned round.
    std::vector<std::int32_t> order;
    // The chain runs newest to oldest through previous; it is reversed so that try numbers count
    // from the first run.
    for (std::int32_t r = lastRun_[std::size_t(index)]; r >= 0; r = runList_[std::size_t(r)].previous)
        order.push_back(r);
    StageStatistics s;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const Run& run = runList_[std::size_t(*it)];
        // Example: a clear at 32.50 is stored as 3251 below the outcome and read back as 3250; a
        // stored 0 means no time.
        const std::uint32_t outcome = run.timed >> 28, time = run.timed & 0x0FFFFFFF;
        ++s.tries;
        ++s.outcomes[outcome];
        if (RunOutcome(outcome) == RunOutcome::Clear) {
            ++s.clears;
            // A clear without a time counts in tries and clears but adds no clear time.
            if (time > 0) {
                s.clearTimes.push_back(int(time - 1));
                s.clearTries.push_back(s.tries);
            }
        } else {
            // tryNumber counts every run of the stage, clears included.
            s.failures.push_back({s.tries, time > 0 ? int(time - 1) : -1, run.x, run.y, RunOutcome(outcome)});
        }
    }
    return s;
}

int RunStatistics::stageIndex(std::string_view key)
{
    const std::size_t hash = std::hash<std::string_view>{}(key);
    // A known key was checked when first stored, so only new keys are validated.
    if (const int found = find(key, hash); found >= 0)
        return found;
    // A stage's key is text: UTF-8, not empty, without a NUL.
    if (key.empty() || key.find('\0') != std::string_view::npos || !validUtf8(key))
        return -1;
    // Keeps the table at most half full after this insert: with 64 slots, the 33rd stage makes 66
    // > 64 and doubles it to 128; the first stage grows the empty table to 64.
    if (std::size_t(stageCount() + 1) * 2 > slots_.size())
        grow();
    const int index = stageCount();
    // A key never runs over the end of its block.
    constexpr std::uint64_t BlockBytes = std::uint64_t(1) << KeyBlockBits;
    // A new block is started when none exists or the key would cross the end of the current one;
    // the rest of the old block stays unused.
    if ((keyBytes_ >> KeyBlockBits) >= keyBlocks_.size() || (keyBytes_ & (BlockBytes - 1)) + key.size() > BlockBytes) {
        keyBytes_ = std::uint64_t(keyBlocks_.size()) << KeyBlockBits;
        keyBlocks_.push_back(std::make_unique<char[]>(BlockBytes));
    }
    std::memcpy(keyBlocks_.back().get() + (keyBytes_ & (BlockBytes - 1)), key.data(), key.size());
    keySpans_.push_back(keyBytes_ << 13 | key.size());
    keyBytes_ += key.size();
    lastRun_.push_back(-1);
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at] != 0)
        at = (at + 1) & mask;
    slots_[at] = slotOf(index, hash);
    return index;
}

void RunStatistics::endField()
{
    // ends_ holds six ends; any further fields are only counted, so fields_ != 6 still marks the
    // line as wrong.
    if (fields_ < int(ends_.size()))
        ends_[std::size_t(fields_)] = record_.size();
    ++fields_;
}

void RunStatistics::endRecord()
{
    // A quoted line break makes the record span several lines of the file, each counted when it is
    // skipped.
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
        // Known by its first two fields alone, wherever it appears.
        if (when == "when" && key == "stage") {
            read = true; // the header (also where two logs were joined)
        } else if (outcome && x && y && (seconds.empty() || time) && plausibleTime(when) && !key.empty()
                   && key.size() <= MaxStageBytes) {
            const int index = stageIndex(key);
            if (index >= 0) {
                std::int32_t& newest = lastRun_[std::size_t(index)];
                // A time has at most eight digits: it fits below the outcome.
                runList_.push_back({newest, std::uint32_t(*outcome) << 28 | std::uint32_t(time ? *time + 1 : 0),
                                    std::int16_t(*x), std::int16_t(*y)});
                // The old newest became this run's previous, so the chain now starts here.
                newest = std::int32_t(runList_.size() - 1);
                ++runs_;
                last_ = index;
                read = true;
            }
        }
    }
    if (!read && !blank)
        skipped_ += lines;
    // Parser state goes back to the start of a record whether or not the record was read.
    state_ = State::FieldStart;
    record_.clear();
    fields_ = 0;
    bad_ = false;
    lineBreaks_ = 0;
    recordBytes_ = 0;
}

std::size_t RunStatistics::takePlain(const char* data, std::size_t from, std::size_t size, bool quoted)
{
    // No further than the longest record allows: the byte after is looked at
    // one by one again, and ends the record as too long.
    const std::size_t limit = std::min(size, from + (MaxRecordBytes - std::min(recordBytes_, MaxRecordBytes)));
    std::size_t to = from;
    if (quoted) {
        while (to < limit && data[to] != '"' && data[to] != '\n')
            ++to;
    } else {
        while (to < limit && data[to] != '"' && data[to] != '\n' && data[to] != ',')
            ++to;
    }
    // Returns where it stopped; the caller sets i one before it, so the loop's ++i lands on the
    // quote, comma or line break.
    record_.append(data + from, to - from);
    recordBytes_ += to - from;
    return to;
}

void RunStatistics::feed(const char* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        // Bytes are no longer counted while skipping.
        if (state_ != State::Skipping && ++recordBytes_ > MaxRecordBytes) {
            // No line of the log is this long (a quote never closed, a file
            // that is no log): skipped up to the next line break.
            bad_ = true;
            state_ = State::Skipping;
        }
        switch (state_) {
        case State::Skipping:
            if (c == '\n') {
                endRecord();
            } else if (const void* nl = std::memchr(data + i, '\n', size - i)) {
                // One before the line break, so the next turn of the loop ends the skipped record.
                i = std::size_t(static_cast<const char*>(nl) - data) - 1; // to the line break
            } else {
                // No line break in this chunk: Skipping carries over to the next feed.
                i = size - 1;
            }
            break;
        case State::FieldStart:
            if (c == '"') {
                state_ = State::Quoted;
                break;
            }
            state_ = State::Unquoted;
            // Any other byte starts an unquoted field and is handled as one.
            [[fallthrough]];
        case State::Unquoted:
            if (c == ',') {
                endField();
                state_ = State::FieldStart;
            } else if (c == '\n') {
                // The CR is dropped only when it belongs to the field now ending, not to an
                // earlier quoted field; min keeps the index within ends_ when there are more than
                // six fields.
                if (!record_.empty() && record_.back() == '\r'
                    && (fields_ == 0 || ends_[std::size_t(std::min(fields_, 6) - 1)] < record_.size()))
                    record_.pop_back(); // a line ended as "\r\n"
                endField();
                endRecord();
            } else {
                if (c == '"')
                    bad_ = true; // a quote inside an unquoted field
                // Kept in the record despite bad_, so the field count still advances.
                record_.push_back(c);
                i = takePlain(data, i + 1, size, false) - 1;
            }
            break;
        case State::Quoted:
            // Whether this quote closes the field or starts a doubled quote is decided by the next
            // byte.
            if (c == '"')
                state_ = State::QuoteInQuoted;
            else {
                if (c == '\n')
                    ++lineBreaks_;
                record_.push_back(c);
                i = takePlain(data, i + 1, size, true) - 1;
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
        // A missing log reads as empty and is no failure.
        if (opened == RegularOpen::Missing) {
            reset();
            return true;
        }
        // One message for a link, one for anything that is not a regular file, otherwise the
        // system's text for error.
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
        // pread reads at offset_ without moving the file position; EINTR is retried.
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
        // Advanced only after its bytes were fed, so offset_ and the parser agree; a read that
        // fails later leaves both ready to go on, and a last line without its break stays pending
        // for the next refresh.
        offset_ += n;
    }
    ::close(fd);
    return true;
}
