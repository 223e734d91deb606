#pragma once
// Little-endian bytes as the best-run file keeps them: a writer that appends,
// and a reader that never reads past the bytes it is given (a read past them
// gives 0 and marks the whole read as failed).
#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

class LittleEndianWriter {
public:
    QByteArray bytes;
    void u8(std::uint8_t v) { bytes.append(char(v)); }
    void u16(std::uint16_t v) { put(v, 2); }
    void u32(std::uint32_t v) { put(v, 4); }
    void u64(std::uint64_t v) { put(v, 8); }
    void i64(qint64 v) { put(quint64(v), 8); }
    // 7 bits a byte, the low ones first; the high bit says more follow.
    void varint(std::uint32_t v)
    {
        while (v >= 0x80) {
            u8(std::uint8_t(v | 0x80));
            v >>= 7;
        }
        u8(std::uint8_t(v));
    }

private:
    void put(std::uint64_t v, int count)
    {
        for (int i = 0; i < count; ++i)
            u8(std::uint8_t(v >> (8 * i)));
    }
};

class LittleEndianReader {
public:
    explicit LittleEndianReader(QByteArrayView b) : b_(b) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == b_.size(); }

    std::uint8_t u8()
    {
        if (at_ >= b_.size()) {
            ok_ = false;
            return 0;
        }
        return std::uint8_t(b_[at_++]);
    }
    std::uint16_t u16() { return std::uint16_t(get(2)); }
    std::uint32_t u32() { return std::uint32_t(get(4)); }
    std::uint64_t u64() { return get(8); }
    qint64 i64() { return qint64(get(8)); }
    std::uint32_t varint()
    {
        std::uint32_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const std::uint8_t b = u8();
            if (shift == 28 && b > 0x0F)
                ok_ = false;
            v |= std::uint32_t(b & 0x7F) << shift;
            if (!(b & 0x80))
                return v;
        }
        ok_ = false;
        return 0;
    }
    // The next n bytes; nothing (and a failed read) when fewer are left.
    QByteArrayView take(qsizetype n)
    {
        if (n < 0 || n > b_.size() - at_) {
            ok_ = false;
            return {};
        }
        const QByteArrayView v = b_.sliced(at_, n);
        at_ += n;
        return v;
    }

protected:
    void fail() { ok_ = false; }

private:
    std::uint64_t get(int count)
    {
        std::uint64_t v = 0;
        for (int i = 0; i < count; ++i)
            v |= std::uint64_t(u8()) << (8 * i);
        return v;
    }

    QByteArrayView b_;
    qsizetype at_ = 0;
    bool ok_ = true;
};
