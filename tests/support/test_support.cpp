/*
 * Helpers that set up files, sockets, processes and clicks for the tests and report failure
 * through their return values or a GoogleTest failure. They are independent of each other, apart
 * from FinishProgram, which takes a process the caller has started.
 */
#include "test_support.h"

#include "controls/XListCtrl.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

bool WriteTextFile(const std::string& strPath, const std::string& strContent, bool bExecutable)
{
    const QString path = QString::fromStdString(strPath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The length is passed explicitly, so content with zero bytes is written whole; a short write
    // counts as failure.
    if (file.write(strContent.data(), static_cast<qint64>(strContent.size())) != static_cast<qint64>(strContent.size()))
        return false;
    file.close();
    if (bExecutable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return true;
}

std::string ReadTextFile(const std::string& strPath)
{
    QFile file(QString::fromStdString(strPath));
    // A file that cannot be opened gives the same empty string as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return std::string(data.constData(), static_cast<size_t>(data.size()));
}

bool MakeStaleSocket(const std::string& strPath)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Leaves room for the terminating zero: where sun_path has 108 bytes, a path of 107 fits and
    // one of 108 is refused.
    if (strPath.size() >= sizeof(address.sun_path))
        return false;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", strPath.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Binding creates the file and closing the descriptor does not remove it. As listen is never
    // called, a later connect is refused.
    const bool bBound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bBound;
}

int EndedProcessId()
{
    const pid_t nPid = ::fork();
    // _exit skips the exit handlers and stream buffers the child inherited from the test program.
    if (nPid == 0)
        ::_exit(0);
    // Until it is waited for, an ended child remains as a zombie and its id still counts as
    // existing.
    if (nPid > 0)
        ::waitpid(nPid, nullptr, 0);
    return nPid;
}

std::string BuiltProgram(const char* pszName)
{
    const char* pszDir = std::getenv("FORGEKIT_BINARY_DIR");
    return std::string(pszDir ? pszDir : ".") + "/" + pszName;
}

void ClickCheckBox(CXListCtrl& list, int nRow, int nCheck)
{
    if (list.GetCellCheck(nRow, 0) == nCheck)
        return;
    // Scrolling comes first because it moves the cell the click is aimed at.
    list.EnsureVisible(nRow, FALSE);
    QRect rc;
    if (!list.GetCellRect(nRow, 0, rc))
        return;
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, rc.center());
}

int RunAsOrdinaryUser(const std::string& strDir, const std::function<bool()>& fnTest)
{
    const bool bRoot = ::geteuid() == 0;
    if (bRoot && ::chown(strDir.c_str(), kOtherUser, kOtherUser) != 0)
        return 100;
    const pid_t pid = ::fork();
    if (pid < 0)
        return 101;
    if (pid == 0) {
        // Groups are dropped before the user id, since an ordinary user may no longer change them.
        if (bRoot && (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0))
            ::_exit(102);
        ::_exit(fnTest() ? 0 : 1);
    }
    int nStatus = 0;
    if (::waitpid(pid, &nStatus, 0) != pid || !WIFEXITED(nStatus))
        return 103;
    return WEXITSTATUS(nStatus);
}

CProgramRun FinishProgram(QProcess& process)
{
    CProgramRun result;
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) {
        process.kill();
        // Waits again so the killed process is collected before the caller destroys it; nExit
        // stays -1.
        process.waitForFinished();
        ADD_FAILURE() << "the program did not run to its end";
        return result;
    }
    // 1000 lies outside the 0 to 255 a normal exit can give, so a crash cannot be taken for an
    // exit code.
    result.nExit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 1000;
    result.strOut = process.readAllStandardOutput().toStdString();
    result.strErr = process.readAllStandardError().toStdString();
    return result;
}
