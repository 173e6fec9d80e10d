#pragma once
// The tool's command line: `forgekit [PATH]`, `-C DIR`, the headless `--list`
// (with `--json`) and `--run` with `--only`, `--failed`, `--keep-going`,
// `--stop-on-failure`, `--json`, `--junit FILE` and `--dry-run`, the build
// history's `--history` (with `--limit N` and `--json`) and `--log [N]`
// (with `--raw`), and the usual `--help` and `--version`. Parsed by QCommandLineParser; nothing here
// needs an application object or a display.
#include <QStringList>

#include <string>
#include <vector>

enum class ERunMode { Window, List, Run, History, Log };

struct FKOPTIONS
{
    ERunMode mode = ERunMode::Window;
    // Where the tool starts, as if started there; empty: the current directory.
    std::string strDirectory;
    // The script file; empty: "Forgekit.ini" in the start directory.
    std::string strScript;
    // --only: the Components to build instead of the ticked targets.
    std::vector<std::string> only;
    bool bKeepGoing = false;
    // --terminal: each step writes to a pseudo-terminal, as Terminal=yes.
    bool bTerminal = false;
    // --failed: the targets that failed or were stopped in the last build.
    bool bFailed = false;
    // --history: how many builds.
    int nLimit = 10;
    // --json: the list, each event of the run, or the history, as JSON.
    bool bJson = false;
    // --dry-run: the steps of the run's plan are printed, none is run.
    bool bDryRun = false;
    // --junit FILE: a JUnit XML report of the run; empty: none.
    std::string strJUnit;
    // --log: which build's log (1: the last), and as received.
    int nLogIndex = 1;
    bool bRaw = false;
};

struct FKCOMMANDLINE
{
    // -1: go on with the options; otherwise the process ends with this code
    // after strOut is written to standard output and strErr to standard error.
    int nExit = -1;
    std::string strOut;
    std::string strErr;
    FKOPTIONS options;
};

// args without Qt's standard options (-platform, -style, -reverse, -display,
// -geometry and the rest that QApplication takes, with one dash or two and
// their values, which follow separately, or after '=' for -style and
// -stylesheet, as Qt reads them), which are appended to *pQtOptions
// when it is given. After "--" nothing is taken out.
QStringList WithoutQtOptions(const QStringList& args, QStringList* pQtOptions = nullptr);

// args as the process got them, the program name first. Qt's standard
// options are stepped over: QApplication takes them. A PATH is checked
// here: one that does not exist or cannot be read ends with exit code 2, as
// does a bad option; a directory PATH becomes the start directory, a file
// PATH (any name) the script with its directory as the start directory.
FKCOMMANDLINE ParseCommandLine(const QStringList& args);
