#pragma once
// Small helpers shared by the tests.
#include "platform/debug_output.h"

#include <cstdlib>
#include <functional>
#include <sys/types.h>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Catches every line of the debug output channel while it lives.
class DebugCapture
{
public:
    DebugCapture()
    {
        SetDebugOutputSink([this](const std::string& s) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_lines.push_back(s);
        });
    }
    ~DebugCapture() { SetDebugOutputSink({}); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// Writes a file (creating parent directories) and optionally marks it executable.
bool WriteTextFile(const std::string& strPath, const std::string& strContent, bool bExecutable = false);
std::string ReadTextFile(const std::string& strPath);

// Leaves a socket file at strPath that nobody listens on, as a program that
// crashed leaves its channel. FALSE when it could not be made.
bool MakeStaleSocket(const std::string& strPath);

// A program built with the tests (forgekit, forgekit-log, ...): ctest names
// their directory in FORGEKIT_BINARY_DIR.
std::string BuiltProgram(const char* pszName);

// The user the tests take on, when they run as the superuser, for what only an
// ordinary user meets: directories it may not write, files it may not give away.
constexpr uid_t kOtherUser = 65534;

// Runs fnTest in a child process as an ordinary user: kOtherUser when the test
// runs as the superuser (strDir is then given to that user), the test's own user
// otherwise. The child's exit code: 0 when fnTest returned true.
int RunAsOrdinaryUser(const std::string& strDir, const std::function<bool()>& fnTest);

// The id of a process that has ended and been collected.
int EndedProcessId();

// Sets an environment variable (or removes it) for one scope.
class CScopedEnv
{
public:
    CScopedEnv(const char* pszName, const char* pszValue)
        : m_strName(pszName)
    {
        if (const char* pszOld = std::getenv(pszName))
            m_oldValue = pszOld;
        if (pszValue)
            ::setenv(pszName, pszValue, 1);
        else
            ::unsetenv(pszName);
    }
    ~CScopedEnv()
    {
        if (m_oldValue)
            ::setenv(m_strName.c_str(), m_oldValue->c_str(), 1);
        else
            ::unsetenv(m_strName.c_str());
    }
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    std::string m_strName;
    std::optional<std::string> m_oldValue;
};

class CXListCtrl;
// Gives row nRow's box in column 0 the state nCheck (0 or 1) as a user does,
// by a click in its cell, when it has another state; the row is scrolled
// into view first.
void ClickCheckBox(CXListCtrl& list, int nRow, int nCheck);

class QProcess;
// What a program run by a test did: its exit code (1000 when a signal ended
// it, -1 when it never ran to its end) and what it printed.
struct CProgramRun
{
    int nExit = -1;
    std::string strOut;
    std::string strErr;
};
// Waits for a started process to end, 60 s at most (past that the test
// fails and the process is killed), and takes what it printed.
CProgramRun FinishProgram(QProcess& process);
