/*
 * Parses the arguments, then prints and exits, runs headless under QCoreApplication, or opens the
 * window under QApplication.
 */
#include "cli/CommandLineOptions.h"
#include "cli/HeadlessRun.h"
#include "ui/DesktopIdentity.h"
#include "ui/MainApp.h"

#include <QApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const FKCOMMANDLINE commandLine = ParseCommandLine(args);
    // Zero counts too: an exit code of 0 or more from the parser ends the run here, and a negative
    // value lets it continue.
    if (commandLine.nExit >= 0) {
        std::fputs(commandLine.strOut.c_str(), stdout);
        std::fputs(commandLine.strErr.c_str(), stderr);
        return commandLine.nExit;
    }
    const FKOPTIONS& options = commandLine.options;

    // The headless path is chosen before any window system is touched.
    if (options.mode != ERunMode::Window) {
        QCoreApplication app(argc, argv);
        return RunHeadless(options);
    }

    if (!options.strDirectory.empty() && chdir(options.strDirectory.c_str()) != 0) {
        std::perror(options.strDirectory.c_str());
        return 2;
    }
    PrepareDesktopIdentity(argc, argv);
    QApplication app(argc, argv);
    ApplyDesktopIdentity();
    // Set before InitInstance, which opens the dialog on this script.
    theApp.m_strScriptPath = options.strScript;
    theApp.InitInstance();
    return theApp.GetExitCode();
}
