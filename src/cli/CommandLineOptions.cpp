#include "cli/CommandLineOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace {

constexpr int kUsageError = 2;
const char kVersion[] = FORGEKIT_VERSION;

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

} // namespace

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
    const QCommandLineOption terminal(QStringLiteral("terminal"),
                                      QStringLiteral("With --run: give each step a terminal for its output, as Terminal=yes does."));
    parser.addOptions({help, version, directory, list, run, only, keepGoing, stopOnFailure, terminal});
    parser.addPositionalArgument(QStringLiteral("PATH"),
                                 QStringLiteral("A directory holding Forgekit.ini, or a build script of any name.\n"
                                                "Default: the current directory."),
                                 QStringLiteral("[PATH]"));

    if (!parser.parse(args))
        return Fail(parser.errorText());

    FKCOMMANDLINE result;
    if (parser.isSet(help)) {
        result.nExit = 0;
        // Parsed before any application object exists, the parser does not
        // know the program's name.
        QString strHelp = parser.helpText();
        strHelp.replace(QLatin1String("<executable_name>"), QLatin1String("forgekit"));
        result.strOut = strHelp.toStdString()
            + "\nExit status of --run: 0 when every step succeeded, 1 when a step failed,\n"
              "2 for a usage error, 130 or 143 when ended by SIGINT or SIGTERM.\n";
        return result;
    }
    if (parser.isSet(version)) {
        result.nExit = 0;
        result.strOut = std::string("forgekit ") + kVersion + "\n";
        return result;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return Fail(QStringLiteral("only one PATH may be given"));
    if (!positional.isEmpty() && parser.isSet(directory))
        return Fail(QStringLiteral("give either PATH or -C DIR, not both"));
    if (parser.values(directory).size() > 1)
        return Fail(QStringLiteral("-C may be given once"));
    if (parser.isSet(list) && parser.isSet(run))
        return Fail(QStringLiteral("give either --list or --run, not both"));
    if (parser.isSet(keepGoing) && parser.isSet(stopOnFailure))
        return Fail(QStringLiteral("give either --keep-going or --stop-on-failure, not both"));
    if (!parser.isSet(run)) {
        for (const QCommandLineOption* pOption : {&only, &keepGoing, &stopOnFailure, &terminal})
            if (parser.isSet(*pOption))
                return Fail(QStringLiteral("--%1 needs --run").arg(pOption->names().constLast()));
    }

    FKOPTIONS& options = result.options;
    options.mode = parser.isSet(run) ? ERunMode::Run : (parser.isSet(list) ? ERunMode::List : ERunMode::Window);
    options.bKeepGoing = parser.isSet(keepGoing);
    options.bTerminal = parser.isSet(terminal);
    for (const QString& strValue : parser.values(only))
        for (const QString& strName : strValue.split(QLatin1Char(','), Qt::SkipEmptyParts))
            options.only.push_back(strName.trimmed().toStdString());
    if (parser.isSet(only) && options.only.empty())
        return Fail(QStringLiteral("--only needs at least one NAME"));

    const bool bDirectoryOption = parser.isSet(directory);
    const QString strPath = bDirectoryOption ? parser.value(directory) : positional.value(0);
    if (!strPath.isEmpty()) {
        QString strError;
        if (!CheckPath(strPath, bDirectoryOption, strError))
            return Fail(strError);
        const QFileInfo info(strPath);
        if (info.isDir()) {
            options.strDirectory = QDir(info.absoluteFilePath()).absolutePath().toStdString();
        } else {
            options.strDirectory = info.absolutePath().toStdString();
            options.strScript = info.absoluteFilePath().toStdString();
        }
    }
    return result;
}
