/*
 * Writes the text that marks each build step as a section in a CI system's log, and on GitHub
 * turns compiler error locations into annotations. StepStart empties the per-step state, Observe
 * cuts the incoming text into lines and collects their annotations, and StepEnd prints those
 * behind the closing marker and empties the state again. Calls must therefore come in that order
 * for each step. GitLab gets only the section lines, and with no CI system both markers are empty.
 */
#include "cli/CiMarkers.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cstdlib>
#include <cstring>

namespace {

bool IsTrue(const char* pszName)
{
    // An unset variable gives null, and only the exact text "true" counts: "1" or "True" is no
    // match.
    const char* pszValue = std::getenv(pszName);
    return pszValue != nullptr && std::strcmp(pszValue, "true") == 0;
}

// GitHub's escapes for a workflow command: the data, and a property value
// (which also must not hold the separators ':' and ',').
QString EscapeData(QString str)
{
    // '%' goes first: replaced later, it would hit the '%' of an inserted "%0A" and give "%250A".
    return str.replace(QLatin1String("%"), QLatin1String("%25"))
        .replace(QLatin1String("\r"), QLatin1String("%0D"))
        .replace(QLatin1String("\n"), QLatin1String("%0A"));
}

QString EscapeProperty(const QString& str)
{
    return EscapeData(str).replace(QLatin1String(":"), QLatin1String("%3A")).replace(QLatin1String(","), QLatin1String("%2C"));
}

// Start and end must name the same section, so the name rests on the step's number alone: step 3
// gives "forgekit_step_3".
std::string GitLabSectionName(const BUILDSTEP& step)
{
    // Section names take letters, digits, '_', '.' and '-' only.
    return "forgekit_step_" + std::to_string(step.nNumber);
}

std::string Now()
{
    return std::to_string(QDateTime::currentSecsSinceEpoch());
}

} // namespace

CCiMarkers::ESystem CCiMarkers::SystemFromEnvironment()
{
    if (IsTrue("GITHUB_ACTIONS"))
        return ESystem::GitHub;
    if (IsTrue("GITLAB_CI"))
        return ESystem::GitLab;
    return ESystem::None;
}

CCiMarkers::CCiMarkers(ESystem system)
    : m_system(system)
{
}

std::string CCiMarkers::StepStart(const BUILDSTEP& step, const std::string& strHeader)
{
    m_lines.Clear();
    m_annotations.clear();
    switch (m_system) {
    case ESystem::GitHub: return "::group::" + EscapeData(QString::fromStdString(strHeader)).toStdString();
    case ESystem::GitLab:
        return "\x1b[0Ksection_start:" + Now() + ":" + GitLabSectionName(step) + "\r\x1b[0K" + strHeader;
    case ESystem::None: break;
    }
    return std::string();
}

void CCiMarkers::Observe(const QString& strText)
{
    if (m_system != ESystem::GitHub)
        return;
    m_lines.Feed(strText, [this](QStringView line) { ObserveLine(line); });
}

void CCiMarkers::ObserveLine(QStringView line)
{
    const std::string strAnnotation = GitHubAnnotation(line.toString());
    if (!strAnnotation.empty())
        m_annotations.push_back(strAnnotation);
}

std::string CCiMarkers::StepEnd(const BUILDSTEP& step)
{
    std::string strOut;
    switch (m_system) {
    case ESystem::GitHub:
        // Finish may still hand over lines, so it must run before the annotations are written out.
        m_lines.Finish([this](QStringView line) { ObserveLine(line); });
        strOut = "::endgroup::\n";
        // After the group, so they show while it is folded.
        for (const std::string& strAnnotation : m_annotations)
            strOut += strAnnotation + "\n";
        break;
    case ESystem::GitLab: strOut = "\x1b[0Ksection_end:" + Now() + ":" + GitLabSectionName(step) + "\r\x1b[0K\n"; break;
    case ESystem::None: break;
    }
    m_lines.Clear();
    m_annotations.clear();
    return strOut;
}

std::string CCiMarkers::GitHubAnnotation(const QString& strLine)
{
    // The form compilers and most tools share: FILE:LINE[:COL]: error|warning: TEXT.
    static const QRegularExpression reLocation(QStringLiteral(
        "^([^:\\s][^:]*):(\\d+):(?:(\\d+):)?\\s*(fatal error|error|warning):\\s*(.*?)\\r?$"));
    // Coloured compiler output carries its colours in the line.
    static const QRegularExpression reStyle(QStringLiteral("\x1b\\[[0-9;]*[A-Za-z]"));
    // For "src/a.c:12:5: error: x" the captures are src/a.c, 12, 5, error and x, hence "::error
    // file=src/a.c,line=12,col=5::x". Without a column the third capture is empty and ",col=" is
    // left out. "fatal error" becomes ::error, as anything but "warning" does.
    const QRegularExpressionMatch match = reLocation.match(QString(strLine).remove(reStyle));
    if (!match.hasMatch())
        return std::string();
    const bool bWarning = match.captured(4) == QLatin1String("warning");
    QString strCommand = bWarning ? QStringLiteral("::warning file=") : QStringLiteral("::error file=");
    strCommand += EscapeProperty(match.captured(1)) + QStringLiteral(",line=") + match.captured(2);
    if (!match.captured(3).isEmpty())
        strCommand += QStringLiteral(",col=") + match.captured(3);
    strCommand += QStringLiteral("::") + EscapeData(match.captured(5));
    return strCommand.toStdString();
}
