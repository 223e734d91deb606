// Fuzzes the settings-file reader and writer. The input is a Vexil.ini as it may
// lie on disk; every read of the game's keys must return, and a write that
// reports success must read back as written without touching any other key.
#include "profile.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QString iniPath()
{
    static QTemporaryDir dir;
    static const QString path = dir.path() + QStringLiteral("/Vexil.ini");
    return path;
}

[[noreturn]] void failed(const char* what, const QString& detail)
{
    std::fprintf(stderr, "fuzz_profile: %s: %s\n", what, detail.toUtf8().constData());
    std::abort();
}

const QStringList sections = {QStringLiteral("Settei"), QStringLiteral("HighScore"), QStringLiteral("highscore")};
const QStringList keys = {QStringLiteral("Cleared"),     QStringLiteral("NSCleared"),
                          QStringLiteral("Cursor"),      QStringLiteral("Sound"),
                          QStringLiteral("Circle"),      QStringLiteral("CountSpeed"),
                          QStringLiteral("CanUseRightButton"), QStringLiteral("旧ステージ1"),
                          QStringLiteral("ファイナルステージ"), QStringLiteral("C:\\コース\\a=b.bmp"),
                          QStringLiteral("%41"),         QStringLiteral(";x")};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = iniPath();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }

    Profile profile;
    const QString def = QStringLiteral("<none>");
    QStringList before;
    for (const QString& section : sections)
        for (const QString& key : keys)
            before << profile.readString(section, key, def, 4096, path);
    // Short buffers and integer reads on the game's own settings.
    for (const QString& key : keys.mid(0, 7)) {
        for (const int buffer : {0, 1, 3})
            if (profile.readString(sections[0], key, def, buffer, path).size() > qMax(buffer - 1, 0))
                failed("a read overran its buffer", key);
        (void)profile.readInt(sections[0], key, -7, path);
    }

    // A key of the input's own last bytes (anything: line breaks, '=', '%',
    // characters outside code page 932) and a value the file can hold.
    const QString key = QString::fromUtf8(bytes.right(12));
    const QString section = size % 2 ? QStringLiteral("HighScore") : QStringLiteral("Settei");
    const QString value = size % 3 ? QStringLiteral("1234") : QStringLiteral("日本語 の値");
    if (!profile.writeString(section, key, value, path))
        return 0;
    const QString back = profile.readString(section, key, def, 4096, path);
    if (!key.isEmpty() && back != value)
        failed("a written value did not read back", key + QStringLiteral(" -> ") + back);
    qsizetype i = 0;
    for (const QString& s : sections)
        for (const QString& k : keys) {
            const bool same = s.compare(section, Qt::CaseInsensitive) == 0 && k.compare(key, Qt::CaseInsensitive) == 0;
            if (!same && profile.readString(s, k, def, 4096, path) != before[i])
                failed("a write changed another key", s + QLatin1Char('/') + k);
            ++i;
        }
    return 0;
}
