// Kills the write-back of a script written over in place, at random moments,
// and counts what the kills left: the old script, the new one, or a torn mix;
// then what the next start leaves after it has put back what it can. The
// script is 30 MB with 300 "Select=" lines that change on every write, and has
// a second hard link, or lies in a directory its user cannot write (as the
// superuser, the writer is then an ordinary user): both go over the file
// itself.
//
// Each run: a child process writes the script (load, 300 changes, save) and
// ignores SIGTERM, as a program busy at its exit would; it gets SIGTERM and
// then SIGKILL 0-250 ms after it began (longer where a write-back takes
// longer, so the kills cover all of it). The figures: how many of the runs
// left each state, before and after RestoreInterruptedRewrite, and the time
// of a whole write-back (wall and CPU) beside a plain write of the same text.
//
// Usage: bench_script_rewrite_kills [runs] [directory]. Exits 1 when any run
// leaves a torn script after the restore.
#include "bench_support.h"
#include "platform/profile_file.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kItems = 300;

std::string Script(const char* pszSelect)
{
    // About 100 KB per item: 30 MB in all.
    const std::string strPadding(100000, 'p');
    std::string strText = "[Common]\nItems=" + std::to_string(kItems) + "\n";
    for (int i = 1; i <= kItems; ++i)
        strText += "[Item" + std::to_string(i) + "]\nComponent=c" + std::to_string(i) + "\nComments=" + strPadding
            + "\nSelect=" + pszSelect + "\n";
    return strText;
}

std::string ReadFile(const std::string& strPath)
{
    std::string strText;
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return strText;
    char buffer[1 << 16];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        strText.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return strText;
}

bool WriteFile(const std::string& strPath, const std::string& strText)
{
    const int fd = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool bOk = true;
    for (size_t nAt = 0; bOk && nAt < strText.size();) {
        const ssize_t n = ::write(fd, strText.data() + nAt, strText.size() - nAt);
        bOk = n > 0;
        nAt += bOk ? static_cast<size_t>(n) : 0;
    }
    bOk = ::fsync(fd) == 0 && bOk;
    return ::close(fd) == 0 && bOk;
}

bool WriteBack(const std::string& strPath, const char* pszSelect)
{
    CProfileFile file;
    if (!file.Load(strPath))
        return false;
    for (int i = 1; i <= kItems; ++i)
        file.SetString("Item" + std::to_string(i), "Select", pszSelect);
    return file.SaveExisting() == TRUE;
}

double ChildCpuMs()
{
    rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3
        + usage.ru_stime.tv_usec / 1e3;
}

// Runs fn in a child to its end: wall and CPU milliseconds.
template <typename F>
void TimeInChild(F fn, double& dWallMs, double& dCpuMs)
{
    const double dCpu = ChildCpuMs();
    const long long nStart = MonotonicNs();
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(fn() ? 0 : 1);
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    dWallMs = (MonotonicNs() - nStart) / 1e6;
    dCpuMs = ChildCpuMs() - dCpu;
}

// A user the write-back runs as where this runs as the superuser, who could
// write any directory.
constexpr uid_t kOrdinaryUser = 65534;

struct CSCENARIO
{
    const char* pszName;
    std::string strDir;
    bool bLinked;  // a second hard link
    bool bLocked;  // a directory the writer cannot write
};

void BecomeWriter(const CSCENARIO& scenario)
{
    std::signal(SIGTERM, SIG_IGN);
    if (scenario.bLocked && ::geteuid() == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOrdinaryUser) != 0 || ::setuid(kOrdinaryUser) != 0)
            ::_exit(3);
    }
}

// Runs the kills of one scenario and prints its figures; the torn scripts
// left after the restore.
int RunScenario(const CSCENARIO& scenario, int nRuns)
{
    const std::string strState = scenario.strDir + "/state";
    const std::string strScripts = scenario.strDir + "/scripts";
    ::mkdir(strState.c_str(), 0700);
    ::mkdir(strScripts.c_str(), 0755);
    ::setenv("XDG_STATE_HOME", strState.c_str(), 1);
    const std::string strPath = strScripts + "/Forgekit.ini";
    const std::string strLink = strScripts + "/second-name.ini";
    const std::string strNo = Script("no"), strYes = Script("YES");
    if (!WriteFile(strPath, strNo) || (scenario.bLinked && ::link(strPath.c_str(), strLink.c_str()) != 0)) {
        std::fprintf(stderr, "cannot set up %s\n", strScripts.c_str());
        return 1;
    }
    if (scenario.bLocked && ::geteuid() == 0) {
        for (const std::string& strName : { strState, strScripts, strPath })
            (void)!::chown(strName.c_str(), kOrdinaryUser, kOrdinaryUser);
    }
    if (scenario.bLocked)
        ::chmod(strScripts.c_str(), 0555);

    // A whole write-back against a plain write of the same text.
    std::vector<double> vecSaveWall, vecSaveCpu, vecPlainWall, vecPlainCpu;
    for (int i = 0; i < 3; ++i) {
        double dWall = 0, dCpu = 0;
        TimeInChild([&] {
            BecomeWriter(scenario);
            return WriteBack(strPath, i % 2 ? "no" : "YES");
        }, dWall, dCpu);
        vecSaveWall.push_back(dWall);
        vecSaveCpu.push_back(dCpu);
        TimeInChild([&] { return WriteFile(scenario.strDir + "/plain.ini", strYes); }, dWall, dCpu);
        vecPlainWall.push_back(dWall);
        vecPlainCpu.push_back(dCpu);
    }
    ::unlink((scenario.strDir + "/plain.ini").c_str());
    WriteFile(strPath, strNo);

    // The kills are spread over the whole write-back: 0-250 ms, or longer
    // where a write-back takes longer here.
    const int nSpreadMs = std::max(250, static_cast<int>(Median(vecSaveWall) * 1.2));
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay(0, nSpreadMs);
    int nOld = 0, nNew = 0, nTorn = 0, nOldAfter = 0, nNewAfter = 0, nTornAfter = 0, nSaid = 0, nLinksLost = 0;
    for (int nRun = 0; nRun < nRuns; ++nRun) {
        const std::string strBefore = ReadFile(strPath);
        const bool bToYes = strBefore == strNo;
        const std::string& strAfter = bToYes ? strYes : strNo;
        const pid_t pid = ::fork();
        if (pid == 0) {
            BecomeWriter(scenario);
            ::_exit(WriteBack(strPath, bToYes ? "YES" : "no") ? 0 : 1);
        }
        const int nDelayMs = delay(random);
        timespec ts { nDelayMs / 1000, (nDelayMs % 1000) * 1000000L };
        ::nanosleep(&ts, nullptr);
        ::kill(pid, SIGTERM);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);

        const std::string strLeft = ReadFile(strPath);
        (strLeft == strBefore ? nOld : strLeft == strAfter ? nNew : nTorn)++;
        // The next start.
        std::string strNotice;
        if (RestoreInterruptedRewrite(strPath, &strNotice))
            ++nSaid;
        const std::string strRestored = ReadFile(strPath);
        if (strRestored == strBefore) {
            ++nOldAfter;
        } else if (strRestored == strAfter) {
            ++nNewAfter;
        } else {
            ++nTornAfter;
            WriteFile(strPath, strNo);
        }
        struct stat st;
        if (scenario.bLinked && (::stat(strPath.c_str(), &st) != 0 || st.st_nlink != 2))
            ++nLinksLost;
    }
    ::chmod(strScripts.c_str(), 0755);
    ::unlink(strLink.c_str());
    ::unlink(strPath.c_str());

    std::printf("%s: write-back of a 30 MB script, 300 Select= lines changed (median of 3)\n", scenario.pszName);
    std::printf("  written over in place with its copy: %8.1f ms wall %8.1f ms CPU\n", Median(vecSaveWall), Median(vecSaveCpu));
    std::printf("  a plain write of the text           : %8.1f ms wall %8.1f ms CPU\n", Median(vecPlainWall), Median(vecPlainCpu));
    std::printf("  ratio                               : %8.2f\n", Median(vecSaveWall) / Median(vecPlainWall));
    std::printf("  %d kills 0-%d ms after the write-back began (SIGTERM ignored, then SIGKILL)\n", nRuns, nSpreadMs);
    std::printf("  as the kill left it : %d old, %d new, %d torn\n", nOld, nNew, nTorn);
    std::printf("  after the next start: %d old, %d new, %d torn; %d put back and said so\n", nOldAfter, nNewAfter,
                nTornAfter, nSaid);
    if (scenario.bLinked)
        std::printf("  hard links lost     : %d\n", nLinksLost);
    return nTornAfter + nLinksLost;
}

} // namespace

int main(int argc, char** argv)
{
    const int nRuns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    char szTemplate[] = "/tmp/fk-rewrite-XXXXXX";
    const std::string strDir = argc > 2 ? argv[2] : (::mkdtemp(szTemplate) ? szTemplate : ".");
    ::chmod(strDir.c_str(), 0755);
    const std::string strLinked = strDir + "/linked", strLocked = strDir + "/locked";
    ::mkdir(strLinked.c_str(), 0755);
    ::mkdir(strLocked.c_str(), 0755);
    if (::geteuid() == 0)
        (void)!::chown(strLocked.c_str(), kOrdinaryUser, kOrdinaryUser);
    int nBad = RunScenario({ "a script with a second hard link", strLinked, true, false }, nRuns);
    nBad += RunScenario({ "a script in a directory its user cannot write", strLocked, false, true }, nRuns);
    return nBad == 0 ? 0 : 1;
}
