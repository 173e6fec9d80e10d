#pragma once
// Looks at processes from the outside, through /proc: which members of a
// process group are still alive, and whether one process is.
#include <QDir>
#include <QFile>
#include <QThread>

#include <chrono>
#include <string>
#include <vector>

namespace process_probe {

struct STAT
{
    char cState = 0;
    int nGroup = 0;
};

// Fields of /proc/<pid>/stat that follow the command name in parentheses.
inline bool ReadStat(int nPid, STAT& stat)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(nPid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = file.readAll();
    const int nClose = line.lastIndexOf(')');
    if (nClose < 0)
        return false;
    const QList<QByteArray> fields = line.mid(nClose + 2).split(' ');
    if (fields.size() < 3)
        return false;
    stat.cState = fields[0].isEmpty() ? 0 : fields[0][0];
    stat.nGroup = fields[2].toInt();
    return true;
}

// A zombie has ended; only its parent has not collected it yet.
inline bool IsAlive(int nPid)
{
    STAT stat;
    return ReadStat(nPid, stat) && stat.cState != 'Z' && stat.cState != 'X';
}

inline std::vector<int> LiveGroupMembers(int nGroup)
{
    std::vector<int> vecPids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& strEntry : entries) {
        bool bNumber = false;
        const int nPid = strEntry.toInt(&bNumber);
        if (!bNumber)
            continue;
        STAT stat;
        if (ReadStat(nPid, stat) && stat.nGroup == nGroup && stat.cState != 'Z' && stat.cState != 'X')
            vecPids.push_back(nPid);
    }
    return vecPids;
}

// Waits, for a generous while, until the condition holds; the condition's
// last value. Used for what the kernel finishes asynchronously (a killed
// process going away), never to time our own code.
template <typename F>
bool WaitUntil(F condition, int nSeconds = 30)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(nSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        QThread::msleep(5);
    }
    return true;
}

} // namespace process_probe
