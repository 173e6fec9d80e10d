/*
 * Gathers a build's steps and the end of their output while it runs, then writes them as a JUnit
 * XML report. A step's start opens a case and makes it the running one, output lines go to that
 * case, and the step's end fills in its result and closes it. The build's end adds the targets
 * that were not reached, so Write belongs after it. Xml only reads what was gathered.
 */
#include "cli/JUnitReport.h"

#include "cli/JsonEvents.h"

#include <QSaveFile>
#include <QXmlStreamWriter>

#include <utility>

namespace {

QString Seconds(qint64 nMilliseconds)
{
    // Milliseconds fit exactly in three decimals: 1234 becomes "1.234" and 50 becomes "0.050".
    return QString::number(static_cast<double>(nMilliseconds) / 1000.0, 'f', 3);
}

// XML 1.0 has no place for most control characters, even escaped: a step's
// escape codes would make the report unreadable.
QString XmlSafe(const QString& str)
{
    QString strSafe;
    strSafe.reserve(str.size());
    for (QChar c : str) {
        const ushort u = c.unicode();
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            continue;
        // These two code units are noncharacters that XML 1.0 excludes as well.
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        strSafe += c;
    }
    return strSafe;
}

} // namespace

// Keeps a sliding window: once the tail exceeds kTailLines the oldest line goes, so a long output
// costs bounded memory and the report shows its end, where errors usually are. Lines outside a
// running step are dropped.
void CJUnitReport::AddLine(QStringView line)
{
    if (m_pRunning == nullptr)
        return;
    m_pRunning->tail.append(line.toString());
    if (m_pRunning->tail.size() > kTailLines)
        m_pRunning->tail.removeFirst();
}

void CJUnitReport::AppendText(const QString& strText)
{
    if (m_pRunning == nullptr)
        return;
    // Output arrives in pieces that need not end at a line break, so m_lines cuts it into lines
    // before they are counted.
    m_lines.Feed(strText, [this](QStringView line) { AddLine(line); });
}

void CJUnitReport::OnStepStarting(const BUILDSTEP& step)
{
    CASE testCase;
    testCase.strName = step.strName;
    testCase.kind = step.kind;
    testCase.bRan = true;
    m_cases.push_back(std::move(testCase));
    // Points into m_cases, so it must be set after the push and not be relied on once another case
    // is added.
    m_pRunning = &m_cases.back();
    // Clears what the previous step may have left in the splitter, so it cannot run into this
    // step's first line.
    m_lines.Clear();
}

void CJUnitReport::OnStepEnded(const BUILDSTEP& step, EStepResult result, DWORD dwCode, qint64 nMilliseconds)
{
    // An end that does not match the running case by name is ignored, and that case stays open.
    if (m_pRunning == nullptr || m_pRunning->strName != step.strName)
        return;
    // Has to come before m_pRunning is reset: AddLine discards lines when no case is running, and
    // a last line without a line break would be lost.
    m_lines.Finish([this](QStringView line) { AddLine(line); });
    m_pRunning->result = result;
    m_pRunning->dwCode = dwCode;
    m_pRunning->nMilliseconds = nMilliseconds;
    m_pRunning = nullptr;
}

void CJUnitReport::OnBuildEnded(const BUILDSUMMARY& summary)
{
    // Cleared before the loop below adds cases, which could move the one it points to.
    m_pRunning = nullptr;
    m_nMilliseconds = summary.nMilliseconds;
    // Selected targets the build never reached: skipped cases, in the order
    // of the plan after the ones that ran.
    for (const TARGETRESULT& target : summary.targets) {
        if (!target.bSelected || target.result != EStepResult::NotRun)
            continue;
        CASE testCase;
        testCase.strName = target.strName;
        m_cases.push_back(std::move(testCase));
    }
}

QByteArray CJUnitReport::Xml() const
{
    int nFailures = 0;
    int nSkipped = 0;
    for (const CASE& testCase : m_cases) {
        // A stopped step counts as a failure too. With three steps succeeded, one stopped and two
        // targets not reached, the report says 6 tests, 1 failure and 2 skipped.
        nFailures += testCase.bRan && testCase.result != EStepResult::Succeeded ? 1 : 0;
        nSkipped += testCase.bRan ? 0 : 1;
    }
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    const QString strSuite = QString::fromStdString(m_strSuiteName);
    const QString strTests = QString::number(m_cases.size());
    writer.writeStartElement(QStringLiteral("testsuites"));
    writer.writeAttribute(QStringLiteral("name"), strSuite);
    writer.writeAttribute(QStringLiteral("tests"), strTests);
    writer.writeAttribute(QStringLiteral("failures"), QString::number(nFailures));
    writer.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
    writer.writeAttribute(QStringLiteral("skipped"), QString::number(nSkipped));
    writer.writeAttribute(QStringLiteral("time"), Seconds(m_nMilliseconds));
    writer.writeStartElement(QStringLiteral("testsuite"));
    writer.writeAttribute(QStringLiteral("name"), strSuite);
    writer.writeAttribute(QStringLiteral("tests"), strTests);
    writer.writeAttribute(QStringLiteral("failures"), QString::number(nFailures));
    writer.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
    writer.writeAttribute(QStringLiteral("skipped"), QString::number(nSkipped));
    writer.writeAttribute(QStringLiteral("time"), Seconds(m_nMilliseconds));
    for (const CASE& testCase : m_cases) {
        writer.writeStartElement(QStringLiteral("testcase"));
        writer.writeAttribute(QStringLiteral("name"), XmlSafe(QString::fromStdString(testCase.strName)));
        writer.writeAttribute(QStringLiteral("classname"),
                              QStringLiteral("forgekit.") + QString::fromLatin1(KindName(testCase.kind)));
        writer.writeAttribute(QStringLiteral("time"), Seconds(testCase.nMilliseconds));
        // Cleaned after joining; the line breaks put in here pass through XmlSafe.
        const QString strTail = XmlSafe(testCase.tail.join(QLatin1Char('\n')));
        if (!testCase.bRan) {
            writer.writeEmptyElement(QStringLiteral("skipped"));
            writer.writeAttribute(QStringLiteral("message"), QStringLiteral("not run"));
        } else if (testCase.result != EStepResult::Succeeded) {
            writer.writeStartElement(QStringLiteral("failure"));
            writer.writeAttribute(QStringLiteral("type"), QString::fromLatin1(ResultName(testCase.result)));
            // The exit code is given only for a step that failed by itself; a stopped one just
            // says so.
            writer.writeAttribute(QStringLiteral("message"),
                                  testCase.result == EStepResult::Stopped
                                      ? QStringLiteral("stopped")
                                      : QStringLiteral("exit code %1").arg(testCase.dwCode));
            writer.writeCharacters(strTail);
            writer.writeEndElement();
        }
        // A failed step's tail thus appears twice, in the failure element and here, while a
        // successful step has it only here.
        if (testCase.bRan && !strTail.isEmpty())
            writer.writeTextElement(QStringLiteral("system-out"), strTail);
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

bool CJUnitReport::Write(const std::string& strPath, std::string* pstrReason) const
{
    QSaveFile file(QString::fromStdString(strPath));
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failure at any
    // of these three stages leaves an earlier report at that path untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(Xml()) < 0 || !file.commit()) {
        if (pstrReason)
            *pstrReason = file.errorString().toStdString();
        return false;
    }
    return true;
}
