#include "ui/EditorLauncher.h"

#include "platform/command_line.h"
#include "platform/last_error.h"
#include "platform/process.h"

#include <QDesktopServices>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The desktop's opener of files, where the system has one.
constexpr char kOpener[] = "xdg-open";

// Starts the words as a program of our own (never a build step's leftover).
bool StartOwn(const QStringList& words, QString& strReason)
{
    std::vector<std::string> vecArgs;
    for (const QString& strWord : words)
        vecArgs.push_back(strWord.toStdString());
    if (StartOwnProgram(vecArgs))
        return true;
    strReason = QString::fromLocal8Bit(std::strerror(static_cast<int>(GetLastErrorCode())));
    return false;
}

} // namespace

QString ReplaceEditorFields(const QString& strWord, const QString& strFile, int nLine, int nColumn, bool* pbFile)
{
    // One pass from left to right: what a field puts in is never read again,
    // so a file named "a{line}b.c" stays that file.
    static const QLatin1String kFile("{file}"), kLine("{line}"), kColumn("{column}");
    QString strOut;
    qsizetype i = 0;
    while (i < strWord.size()) {
        const QStringView rest = QStringView(strWord).mid(i);
        if (rest.startsWith(kFile)) {
            strOut += strFile;
            i += kFile.size();
            if (pbFile)
                *pbFile = true;
        } else if (rest.startsWith(kLine)) {
            strOut += QString::number(nLine);
            i += kLine.size();
        } else if (rest.startsWith(kColumn)) {
            strOut += QString::number(std::max(1, nColumn));
            i += kColumn.size();
        } else {
            strOut += strWord[i];
            ++i;
        }
    }
    return strOut;
}

bool OpenInEditor(const QString& strFile, int nLine, int nColumn, QString& strError)
{
    QString strCommand = qEnvironmentVariable("FORGEKIT_EDITOR");
    const bool bOwn = !strCommand.isEmpty();
    if (!bOwn)
        strCommand = qEnvironmentVariable("VISUAL");
    if (strCommand.isEmpty()) {
        // The desktop's opener, run as our own program; only without one the
        // toolkit's way, whose launches this process cannot tell apart.
        QString strReason;
        if (!QStandardPaths::findExecutable(QLatin1String(kOpener)).isEmpty()
                ? StartOwn(QStringList { QLatin1String(kOpener), strFile }, strReason)
                : QDesktopServices::openUrl(QUrl::fromLocalFile(strFile)))
            return true;
        strError = QStringLiteral("No application could open %1.").arg(strFile);
        return false;
    }
    std::vector<std::string> vecWords;
    if (!SplitCommandLine(strCommand.toUtf8().constData(), vecWords) || vecWords.empty()) {
        strError = QStringLiteral("The editor command cannot be read: %1").arg(strCommand);
        return false;
    }
    QStringList args;
    bool bFile = false;
    for (const std::string& strWord : vecWords) {
        const QString strArg = QString::fromStdString(strWord);
        // $VISUAL is a plain command; only our own variable has fields.
        args << (bOwn ? ReplaceEditorFields(strArg, strFile, nLine, nColumn, &bFile) : strArg);
    }
    if (!bFile)
        args << strFile;
    QString strReason;
    if (StartOwn(args, strReason))
        return true;
    strError = QStringLiteral("The editor could not be started: %1: %2").arg(strCommand, strReason);
    return false;
}
