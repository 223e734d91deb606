/*
 * Reads the windowed programs' command line. Qt's own options are filtered out of the argument
 * list first, so that Qt's options do not reach the parser as mistakes. QCommandLineParser then
 * takes only -h/--help and -v/--version, and any other option or any positional argument is a
 * mistake. Output goes through print with a usage line built here, and the caller gets an exit
 * status or nothing.
 */
#include "command_line.h"

#include <QCommandLineParser>
#include <QSet>

namespace {

// The options QGuiApplication and QApplication take out of the argument list
// themselves, with one dash or two, and whether a value follows them.
const QSet<QString>& qtOptionsWithValue()
{
    // Each of these takes a value: written as "-style Fusion", the next argument is dropped with
    // it; written as "-style=Fusion", only this one.
    static const QSet<QString> names{
        QStringLiteral("platform"),  QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),    QStringLiteral("qwindowgeometry"),    QStringLiteral("geometry"),
        QStringLiteral("qwindowtitle"), QStringLiteral("title"),           QStringLiteral("qwindowicon"),
        QStringLiteral("icon"),      QStringLiteral("session"),            QStringLiteral("display"),
        QStringLiteral("name"),      QStringLiteral("style"),              QStringLiteral("stylesheet"),
        QStringLiteral("qmljsdebugger"),
    };
    return names;
}

const QSet<QString>& qtFlags()
{
    // Flags take no value: "-reverse=x" is kept, and the parser then reports it as an unknown
    // option.
    static const QSet<QString> names{QStringLiteral("reverse"), QStringLiteral("testability"),
                                     QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                                     QStringLiteral("dograb"), QStringLiteral("sync")};
    return names;
}

// The arguments without the ones Qt reads itself.
QStringList withoutQtOptions(const QStringList& arguments)
{
    QStringList kept;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // The program's name, plain arguments and a lone "--" go to the parser untouched.
        if (i == 0 || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("--")) {
            kept << a;
            continue;
        }
        // One or two dashes are stripped, so "--style=Fusion" and "-style=Fusion" both give the
        // name "style".
        QString name = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        const bool valueAttached = equals >= 0;
        if (valueAttached)
            name.truncate(equals);
        if (qtOptionsWithValue().contains(name)) {
            // An option with its value at the end of the list just moves i past the end and ends
            // the loop.
            if (!valueAttached)
                ++i; // its value
            continue;
        }
        if (qtFlags().contains(name) && !valueAttached)
            continue;
        kept << a;
    }
    return kept;
}

void print(std::FILE* stream, const QString& text)
{
    // Written in the locale's encoding and flushed at once, since the caller may end the program
    // right after.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

QString programVersion()
{
    // ZORVAK_VERSION must be defined as a string literal when this file is compiled.
    return QStringLiteral(ZORVAK_VERSION);
}

QStringList argumentList(int argc, char** argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

std::optional<int> readCommandLine(const QStringList& arguments, const QString& programName,
                                   const QString& description, std::FILE* out, std::FILE* err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);

    // The parser names the program from the running application, which does
    // not exist yet: the usage line is written here.
    const auto usage = [&] {
        // Everything from the first newline on is kept; only the parser's own first usage line is
        // replaced.
        QString text = parser.helpText();
        const qsizetype end = text.indexOf(QLatin1Char('\n'));
        return QStringLiteral("Usage: %1 [options]").arg(programName) + text.mid(end);
    };

    // parse fails on an option it does not know, and errorText then names it.
    const bool parsed = parser.parse(withoutQtOptions(arguments));
    QString mistake;
    if (!parsed)
        mistake = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        mistake = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst());
    if (!mistake.isEmpty()) {
        print(err, QStringLiteral("%1: %2\n\n%3").arg(programName, mistake, usage()));
        // Status 2 for a mistake, after the message and the usage on err.
        return 2;
    }
    // Help is checked before version, so with both given only the help is printed.
    if (parser.isSet(help)) {
        print(out, usage());
        return 0;
    }
    if (parser.isSet(version)) {
        print(out, QStringLiteral("%1 %2\n").arg(programName, programVersion()));
        return 0;
    }
    return std::nullopt;
}
