#include "ui/EditorLauncher.h"

#include "platform/command_line.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <string>
#include <vector>

bool OpenInEditor(const QString& strFile, int nLine, int nColumn, QString& strError)
{
    QString strCommand = qEnvironmentVariable("FORGEKIT_EDITOR");
    const bool bOwn = !strCommand.isEmpty();
    if (!bOwn)
        strCommand = qEnvironmentVariable("VISUAL");
    if (strCommand.isEmpty()) {
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(strFile)))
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
        QString strArg = QString::fromStdString(strWord);
        // $VISUAL is a plain command; only our own variable has fields.
        if (bOwn) {
            bFile = bFile || strArg.contains(QLatin1String("{file}"));
            strArg.replace(QLatin1String("{file}"), strFile);
            strArg.replace(QLatin1String("{line}"), QString::number(nLine));
            strArg.replace(QLatin1String("{column}"), QString::number(std::max(1, nColumn)));
        }
        args << strArg;
    }
    if (!bFile)
        args << strFile;
    QProcess process;
    process.setProgram(args.takeFirst());
    process.setArguments(args);
    process.setStandardInputFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    strError = QStringLiteral("The editor could not be started: %1: %2").arg(strCommand, process.errorString());
    return false;
}
