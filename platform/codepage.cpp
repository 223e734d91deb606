#include "codepage.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

// One conversion descriptor per direction and thread, opened on first use.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Convert in; bytes that cannot be converted become `bad` (skipping one input
    // byte) when lenient, or make the call fail. False on failure.
    bool run(const QByteArray& in, QByteArray& out, bool lenient, const QByteArray& bad)
    {
        out.clear();
        if (!ok())
            return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.constData());
        size_t srcLeft = static_cast<size_t>(in.size());
        QByteArray buf(static_cast<qsizetype>(srcLeft) * 4 + 16, Qt::Uninitialized);
        while (srcLeft > 0) {
            char* dst = buf.data();
            size_t dstLeft = static_cast<size_t>(buf.size());
            const size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf.constData(), buf.size() - static_cast<qsizetype>(dstLeft));
            if (r != static_cast<size_t>(-1))
                break;
            if (errno == E2BIG)
                continue;
            // EILSEQ (invalid or unmappable) or EINVAL (truncated at the end).
            if (!lenient)
                return false;
            out.append(bad);
            ++src;
            --srcLeft;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        char* dst = buf.data();
        size_t dstLeft = static_cast<size_t>(buf.size());
        if (iconv(cd_, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1) && !lenient)
            return false;
        out.append(buf.constData(), buf.size() - static_cast<qsizetype>(dstLeft));
        return true;
    }

private:
    iconv_t cd_;
};

Converter& fromCp932()
{
    thread_local Converter c("UTF-8", "CP932");
    return c;
}

Converter& toCp932()
{
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

const QByteArray Replacement("\xEF\xBF\xBD", 3); // U+FFFD in UTF-8

} // namespace

QString utf8Text(const QByteArray& bytes)
{
    // QString::fromUtf8 would drop a leading U+FEFF as a byte order mark.
    QStringDecoder toText(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return toText(bytes);
}

QString charText(char32_t c)
{
    // QString::fromUcs4 takes U+FEFF for a byte order mark and drops it.
    return QStringView(QChar::fromUcs4(c)).toString();
}

bool decodeText(const QByteArray& bytes, TextEncoding enc, bool lenient, QString& out)
{
    if (std::all_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; })) {
        out = QString::fromLatin1(bytes); // ASCII is itself in both encodings
        return true;
    }
    if (enc == TextEncoding::Utf8) {
        out = utf8Text(bytes);
        return lenient || !out.contains(QChar::ReplacementCharacter) || bytes.contains(Replacement);
    }
    QByteArray utf8;
    if (!fromCp932().run(bytes, utf8, lenient, Replacement))
        return false;
    out = QString::fromUtf8(utf8);
    return true;
}

bool encodeText(const QString& text, TextEncoding enc, QByteArray& out)
{
    if (enc == TextEncoding::Utf8) {
        out = text.toUtf8();
        return true;
    }
    return toCp932().run(text.toUtf8(), out, false, QByteArray());
}

bool storable(char32_t c, TextEncoding enc)
{
    if (c < 0x80 || enc == TextEncoding::Utf8)
        return true;
    const QString s = charText(c);
    QByteArray bytes;
    QString back;
    return encodeText(s, TextEncoding::Cp932, bytes) && decodeText(bytes, TextEncoding::Cp932, false, back)
           && back == s;
}
