/*
 * Turns the argument list into either a finished answer, meaning an exit status with text to
 * print, or a filled set of options for the caller to act on. Qt's own window options are stepped
 * over first, then the parser reads the rest. Help and version are answered before the
 * combinations are checked, the options are filled after that, and the start path is looked up on
 * disk last. The first problem found ends the work through Fail, so a bad command line yields one
 * message. Relative paths are resolved against the current directory, so parsing must precede any
 * change of it.
 */
#include "cli/CommandLineOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <utility>

namespace {

// The text of --help states this number as well, so the two have to change together.
constexpr int kUsageError = 2;
const char kVersion[] = FORGEKIT_VERSION;

// Starts from a fresh result, so options already filled in when a late check fails, such as a bad
// --limit after the mode is set, do not reach the caller.
FKCOMMANDLINE Fail(const QString& strMessage)
{
    FKCOMMANDLINE result;
    result.nExit = kUsageError;
    result.strErr = "forgekit: " + strMessage.toStdString() + "\nTry 'forgekit --help' for more information.\n";
    return result;
}

// A path the user gave, made absolute and checked. strError says what is
// wrong with it, in the words of the system's own tools.
bool CheckPath(const QString& strPath, bool bMustBeDirectory, QString& strError)
{
    const QFileInfo info(strPath);
    // Existence comes first: a missing path is neither a directory nor readable, so the later
    // checks would blame the wrong thing. A symbolic link whose target is gone counts as missing
    // too.
    if (!info.exists()) {
        strError = QStringLiteral("%1: No such file or directory").arg(strPath);
        return false;
    }
    if (bMustBeDirectory && !info.isDir()) {
        strError = QStringLiteral("%1: Not a directory").arg(strPath);
        return false;
    }
    // A directory must be enterable and listable; a file readable.
    if (!info.isReadable() || (info.isDir() && !info.isExecutable())) {
        strError = QStringLiteral("%1: Permission denied").arg(strPath);
        return false;
    }
    return true;
}

// Qt's standard options, which QApplication takes from the command line
// itself: those with a value, and those without. Qt reads "--style" as
// "-style"; only the style options may also carry their value after '='
// ("-style=Fusion").
const char* const kQtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "style", "stylesheet", "session", "display", "geometry", "title", "name", "visual",
    "qmljsdebugger",
};
const char* const kQtOptionsWithInlineValue[] = {"style", "stylesheet"};
const char* const kQtOptionsAlone[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// The option's name when strArg is one of Qt's options (without its dashes
// and any "=value"), else empty; bTakesValue tells whether a separate value
// follows.
QString QtOptionName(const QString& strArg, bool& bTakesValue)
{
    bTakesValue = false;
    if (!strArg.startsWith(QLatin1Char('-')) || strArg == QLatin1String("-") || strArg == QLatin1String("--"))
        return QString();
    QString strName = strArg.mid(strArg.startsWith(QLatin1String("--")) ? 2 : 1);
    const int nEquals = strName.indexOf(QLatin1Char('='));
    // With '=', the value sits in the same word, so bTakesValue stays false: "-style=Fusion" gives
    // "style". "-platform=xcb" gives an empty name and is left to the program's own parser.
    if (nEquals >= 0) {
        strName.truncate(nEquals);
        for (const char* pszName : kQtOptionsWithInlineValue)
            if (strName == QLatin1String(pszName))
                return strName;
        return QString();
    }
    for (const char* pszName : kQtOptionsWithValue) {
        if (strName == QLatin1String(pszName)) {
            bTakesValue = true;
            return strName;
        }
    }
    for (const char* pszName : kQtOptionsAlone) {
        if (strName == QLatin1String(pszName))
            return strName;
    }
    return QString();
}

} // namespace

// Walks the words once and keeps the ones that are not Qt's, in order: {forgekit, -style, Fusion,
// --run, dir} becomes {forgekit, --run, dir}, with "-style" and "Fusion" added to pQtOptions when
// it is not null. A new option of the program must not share a name with the Qt tables, since it
// would be taken out here and the parser would not see it.
QStringList WithoutQtOptions(const QStringList& args, QStringList* pQtOptions)
{
    QStringList own;
    for (int i = 0; i < args.size(); ++i) {
        // The first word is the program's name, which the parser expects in place and skips.
        if (i == 0) {
            own << args.at(i);
            continue;
        }
        if (args.at(i) == QLatin1String("--")) {
            // Everything after it is a PATH, even what looks like an option.
            own << args.mid(i);
            break;
        }
        bool bTakesValue = false;
        if (QtOptionName(args.at(i), bTakesValue).isEmpty()) {
            own << args.at(i);
            continue;
        }
        if (pQtOptions != nullptr)
            *pQtOptions << args.at(i);
        // The next word is taken as the value whatever it looks like; an option that ends the
        // command line has none, and the bound keeps the index inside the list.
        if (bTakesValue && i + 1 < args.size()) {
            ++i;
            if (pQtOptions != nullptr)
                *pQtOptions << args.at(i);
        }
    }
    return own;
}

FKCOMMANDLINE ParseCommandLine(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs the build that a build script (Forgekit.ini) describes: in a window,\n"
        "or with --list and --run on a terminal, where no display is needed."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption directory(QStringLiteral("C"),
                                       QStringLiteral("Start in DIR, as if it were given as PATH."),
                                       QStringLiteral("DIR"));
    const QCommandLineOption list(QStringLiteral("list"),
                                  QStringLiteral("List the script's targets (number, box, Component, Comments) and exit."));
    const QCommandLineOption run(QStringLiteral("run"),
                                 QStringLiteral("Run the build without a window; output goes to standard output."));
    const QCommandLineOption only(QStringLiteral("only"),
                                  QStringLiteral("With --run: build the named targets (Components) instead of the ticked ones."),
                                  QStringLiteral("NAME[,NAME...]"));
    const QCommandLineOption keepGoing(QStringLiteral("keep-going"),
                                       QStringLiteral("With --run: go on after a failed step."));
    const QCommandLineOption stopOnFailure(QStringLiteral("stop-on-failure"),
                                           QStringLiteral("With --run: end the build at the first failed step (the default)."));
    const QCommandLineOption failed(QStringLiteral("failed"),
                                    QStringLiteral("With --run: build the targets that failed or were stopped in the last build."));
    const QCommandLineOption history(QStringLiteral("history"),
                                     QStringLiteral("Show the last builds of the script, newest first, and exit."));
    const QCommandLineOption limit(QStringLiteral("limit"),
                                   QStringLiteral("With --history: show the last N builds (default 10)."),
                                   QStringLiteral("N"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("With --list: the targets as a JSON array. With --run: one JSON "
                                                 "object per line for each event of the build, the output in them. "
                                                 "With --history: the builds as JSON."));
    const QCommandLineOption junit(QStringLiteral("junit"),
                                   QStringLiteral("With --run: write a JUnit XML report of the build to FILE."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    QStringLiteral("With --run: print each step with its command; run nothing."));
    const QCommandLineOption log(QStringLiteral("log"),
                                 QStringLiteral("Write the last build's log (--log N: the N-th last) as plain text, and exit."));
    const QCommandLineOption raw(QStringLiteral("raw"),
                                 QStringLiteral("With --log: write the log as it was received."));
    const QCommandLineOption terminal(QStringLiteral("terminal"),
                                      QStringLiteral("With --run: give each step a terminal for its output, as Terminal=yes does."));
    parser.addOptions({help, version, directory, list, run, only, failed, keepGoing, stopOnFailure, terminal, json, junit,
                       dryRun, history, limit, log, raw});
    parser.addPositionalArgument(QStringLiteral("PATH"),
                                 QStringLiteral("A directory holding Forgekit.ini, or a build script of any name.\n"
                                                "Default: the current directory."),
                                 QStringLiteral("[PATH]"));

    // Qt's own options are QApplication's, which takes them out of the
    // command line when it is made; here they are only stepped over.
    QStringList qtOptions;
    // parse() reports an unknown option or a missing value through errorText(), whereas process()
    // would print and exit by itself and needs an application object, which does not exist yet.
    if (!parser.parse(WithoutQtOptions(args, &qtOptions)))
        return Fail(parser.errorText());

    FKCOMMANDLINE result;
    // Asked before the checks below, so "--help --list --run" still prints the help. A word the
    // parser rejects comes earlier and wins: "--help --bogus" is an error.
    if (parser.isSet(help)) {
        result.nExit = 0;
        // Parsed before any application object exists, the parser does not
        // know the program's name.
        QString strHelp = parser.helpText();
        strHelp.replace(QLatin1String("<executable_name>"), QLatin1String("forgekit"));
        result.strOut = strHelp.toStdString()
            + "\nQt's options, for the window (see the Qt documentation):\n"
              "  -platform NAME          the windowing system: xcb (X11), wayland, ...\n"
              "  -display DISPLAY        the X server to use (with -platform xcb)\n"
              "  -style NAME             the widget style, such as Fusion\n"
              "  -stylesheet FILE        a style sheet for the widgets\n"
              "  -reverse                lay the window out from right to left\n"
              "  -geometry WxH+X+Y       the window's place (with -platform xcb)\n"
              "  -platformtheme NAME     the desktop theme plugin to follow\n"
            + "\nExit status of --run: 0 when every step succeeded, 1 when a step failed,\n"
              "2 for a usage error, 130 or 143 when ended by SIGINT or SIGTERM.\n";
        return result;
    }
    if (parser.isSet(version)) {
        result.nExit = 0;
        result.strOut = std::string("forgekit ") + kVersion + "\n";
        return result;
    }

    QStringList positional = parser.positionalArguments();
    int nLogIndex = 1;
    // --log [N] [PATH]: a first word of digits alone is N (a directory of
    // that name is given as ./N).
    if (parser.isSet(log) && !positional.isEmpty()
        && QRegularExpression(QStringLiteral("^[0-9]+$")).match(positional.constFirst()).hasMatch()) {
        // takeFirst leaves only paths behind for the check below: "--log 3 dir" gives 3 and {dir},
        // while "--log dir 3" keeps two words and fails there as two PATHs. toInt clears bOk on
        // overflow, so digits too long for an int are refused like 0.
        bool bOk = false;
        nLogIndex = positional.takeFirst().toInt(&bOk);
        if (!bOk || nLogIndex < 1)
            return Fail(QStringLiteral("--log N needs a whole number of 1 or more"));
    }
    if (positional.size() > 1)
        return Fail(QStringLiteral("only one PATH may be given"));
    if (!positional.isEmpty() && parser.isSet(directory))
        return Fail(QStringLiteral("give either PATH or -C DIR, not both"));
    if (parser.values(directory).size() > 1)
        return Fail(QStringLiteral("-C may be given once"));
    {
        // Collects the modes given, in a fixed order, so the message does not depend on the order
        // typed: "--run --list" gives "give either --list or --run, not both". constLast() picks
        // the name to show, so a short alias for one of these options has to stand before its long
        // name.
        QStringList modes;
        for (const QCommandLineOption* pOption : {&list, &run, &history, &log})
            if (parser.isSet(*pOption))
                modes << QStringLiteral("--") + pOption->names().constLast();
        if (modes.size() == 2)
            return Fail(QStringLiteral("give either %1 or %2, not both").arg(modes[0], modes[1]));
        if (modes.size() > 2)
            return Fail(QStringLiteral("give only one of %1").arg(modes.join(QStringLiteral(", "))));
    }
    // --stop-on-failure changes nothing in the options: it is the default, so bKeepGoing alone
    // carries the choice.
    if (parser.isSet(keepGoing) && parser.isSet(stopOnFailure))
        return Fail(QStringLiteral("give either --keep-going or --stop-on-failure, not both"));
    // Each pair reads as left needs right, and the first broken pair names the error: "--raw
    // --run" gives "--raw needs --log". As at most one mode is set by now, passing also means that
    // no other mode is active. --json stands apart below because three modes take it.
    const std::pair<const QCommandLineOption*, const QCommandLineOption*> needs[] = {
        {&only, &run}, {&failed, &run}, {&keepGoing, &run}, {&stopOnFailure, &run}, {&terminal, &run},
        {&junit, &run}, {&dryRun, &run}, {&limit, &history}, {&raw, &log},
    };
    for (const auto& [pOption, pMode] : needs)
        if (parser.isSet(*pOption) && !parser.isSet(*pMode))
            return Fail(QStringLiteral("--%1 needs --%2").arg(pOption->names().constLast(), pMode->names().constLast()));
    if (parser.isSet(json) && !parser.isSet(run) && !parser.isSet(list) && !parser.isSet(history))
        return Fail(QStringLiteral("--json needs --list, --run or --history"));
    if (parser.isSet(only) && parser.isSet(failed))
        return Fail(QStringLiteral("give either --only or --failed, not both"));
    if (parser.isSet(junit) && parser.isSet(dryRun))
        return Fail(QStringLiteral("give either --junit or --dry-run, not both"));
    if (parser.values(junit).size() > 1)
        return Fail(QStringLiteral("--junit may be given once"));
    // An empty value, as in "--junit=", still counts as set, so it needs its own check.
    if (parser.isSet(junit) && parser.value(junit).isEmpty())
        return Fail(QStringLiteral("--junit needs a FILE"));

    FKOPTIONS& options = result.options;
    // At most one of the four is set, so the order of the tests does not matter; with none the
    // window opens.
    options.mode = parser.isSet(run)       ? ERunMode::Run
        : parser.isSet(list)               ? ERunMode::List
        : parser.isSet(history)            ? ERunMode::History
        : parser.isSet(log)                ? ERunMode::Log
                                           : ERunMode::Window;
    options.bKeepGoing = parser.isSet(keepGoing);
    options.bTerminal = parser.isSet(terminal);
    options.bFailed = parser.isSet(failed);
    options.bJson = parser.isSet(json);
    options.bDryRun = parser.isSet(dryRun);
    // Made absolute here: the run enters the start directory and then the
    // script's base directory before the report is written.
    if (parser.isSet(junit))
        options.strJUnit = QFileInfo(parser.value(junit)).absoluteFilePath().toStdString();
    options.bRaw = parser.isSet(raw);
    options.nLogIndex = nLogIndex;
    if (parser.isSet(limit)) {
        bool bOk = false;
        // toInt gives 0 and clears bOk for words and for numbers that do not fit an int. When
        // --limit is given several times, value() returns the last one.
        options.nLimit = parser.value(limit).toInt(&bOk);
        if (!bOk || options.nLimit < 1)
            return Fail(QStringLiteral("--limit needs a whole number of 1 or more, not '%1'").arg(parser.value(limit)));
    }
    // Names from repeated options and from comma lists are joined in the order given: "--only a,b
    // --only c" gives {a, b, c}. A value of commas alone adds nothing, which the check after the
    // loop turns into an error.
    for (const QString& strValue : parser.values(only))
        for (const QString& strName : strValue.split(QLatin1Char(','), Qt::SkipEmptyParts))
            options.only.push_back(strName.trimmed().toStdString());
    if (parser.isSet(only) && options.only.empty())
        return Fail(QStringLiteral("--only needs at least one NAME"));

    const bool bDirectoryOption = parser.isSet(directory);
    // value(0) returns an empty string when no PATH was given, where indexing an empty list would
    // not be allowed. An empty path leaves strDirectory and strScript untouched.
    const QString strPath = bDirectoryOption ? parser.value(directory) : positional.value(0);
    if (!strPath.isEmpty()) {
        QString strError;
        if (!CheckPath(strPath, bDirectoryOption, strError))
            return Fail(strError);
        const QFileInfo info(strPath);
        // Absolute results keep their meaning once the caller changes directory. Started in /w,
        // PATH "proj" gives strDirectory "/w/proj" and sets no script, while "proj/my.ini" gives
        // "/w/proj" with strScript "/w/proj/my.ini".
        if (info.isDir()) {
            options.strDirectory = QDir(info.absoluteFilePath()).absolutePath().toStdString();
        } else {
            options.strDirectory = info.absolutePath().toStdString();
            options.strScript = info.absoluteFilePath().toStdString();
        }
    }
    return result;
}
