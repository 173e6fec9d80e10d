/*
 * Turns the command line into one of three outcomes: a printed answer with its exit status, a
 * headless run, or the main window. The arguments are parsed before any Qt application object
 * exists, because its kind depends on the mode they ask for.
 */
#include "app/MainApp.h"
#include "cli/CommandLineOptions.h"
#include "cli/HeadlessRun.h"
#include "session/StartDirectory.h"
#include "ui/DesktopIdentity.h"

#include <QApplication>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const FKCOMMANDLINE commandLine = ParseCommandLine(args);
    // A negative nExit means go on; 0 also ends here, since --help and --version succeed without
    // running anything.
    if (commandLine.nExit >= 0) {
        std::fputs(commandLine.strOut.c_str(), stdout);
        std::fputs(commandLine.strErr.c_str(), stderr);
        return commandLine.nExit;
    }
    const FKOPTIONS& options = commandLine.options;

    // Both front ends start in the directory the command line names.
    std::string strError;
    if (!EnterStartDirectory(options.strDirectory, &strError)) {
        std::fputs(("forgekit: " + strError + "\n").c_str(), stderr);
        return kExitUsage;
    }

    // The headless path is chosen before any window system is touched.
    if (options.mode != ERunMode::Window) {
        QCoreApplication app(argc, argv);
        return RunHeadless(options);
    }

    PrepareDesktopIdentity(argc, argv);
    QApplication app(argc, argv);
    ApplyDesktopIdentity();
    theApp.m_strScriptPath = options.strScript;
    theApp.InitInstance();
    return theApp.GetExitCode();
}
