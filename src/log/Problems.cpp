/*
 * Sorts build output line by line and follows the directories it was written in.
 * ClassifyProblemLine keeps no state: the caller passes in the kind that came before, and the
 * first form that fits decides, so the order of the tests matters. CDirectoryTracker does keep
 * state: Feed records the directories entered and left, and DirectoryFor answers from what was fed
 * so far, so lines must be fed in output order. Both read make's prefix through MakeLevel.
 */
#include "log/Problems.h"

#include <QDir>

namespace {

bool StartsWith(QStringView s, qsizetype i, QLatin1String what)
{
    // An i past the end leaves a negative rest and gives false.
    return s.size() - i >= what.size() && s.mid(i, what.size()) == what;
}

// "make:" or "make[N]:" at the start: the level (0 for "make:") and where
// the text after the colon begins; -1 when the line is none of make's.
int MakeLevel(QStringView s, qsizetype* pnAfter)
{
    if (!StartsWith(s, 0, QLatin1String("make")))
        return -1;
    qsizetype i = 4;
    int nLevel = 0;
    if (i < s.size() && s[i] == QLatin1Char('[')) {
        ++i;
        const qsizetype nStart = i;
        // At most six digits are taken, which keeps nLevel within an int; a seventh is not the ']'
        // expected next, and the line is refused. "make[2]: x" gives level 2 and *pnAfter 8.
        while (i < s.size() && s[i].isDigit() && i - nStart < 6)
            nLevel = nLevel * 10 + (s[i++].unicode() - u'0');
        if (i == nStart || i >= s.size() || s[i] != QLatin1Char(']'))
            return -1;
        ++i;
    }
    if (i >= s.size() || s[i] != QLatin1Char(':'))
        return -1;
    *pnAfter = i + 1;
    return nLevel;
}

// The quoted directory of "Entering directory '...'" ('...', `...' or "...").
bool QuotedDirectory(QStringView s, qsizetype i, QString* pstrDir)
{
    while (i < s.size() && s[i] == QLatin1Char(' '))
        ++i;
    if (i >= s.size())
        return false;
    const QChar chOpen = s[i];
    QChar chClose = chOpen;
    if (chOpen == QLatin1Char('`'))
        chClose = QLatin1Char('\'');
    else if (chOpen == QChar(0x2018))
        chClose = QChar(0x2019);
    else if (chOpen != QLatin1Char('\'') && chOpen != QLatin1Char('"'))
        return false;
    // The last closing quote is taken, so a directory with an apostrophe in its name stays whole.
    const qsizetype nEnd = s.lastIndexOf(chClose);
    // With equal quotes and no closing one, the search finds the opening quote itself, and nEnd
    // equals i.
    if (nEnd <= i)
        return false;
    *pstrDir = s.mid(i + 1, nEnd - i - 1).toString();
    return true;
}

// "... error:" after a location or at the line's start.
bool HasTag(QStringView s, QLatin1String tag)
{
    if (StartsWith(s, 0, tag))
        return true;
    for (qsizetype i = s.indexOf(tag); i > 0; i = s.indexOf(tag, i + 1)) {
        // In "a.c:3:5: error: x" the tag at 9 follows a colon and a blank and counts; in "no
        // error: here" it does not.
        if (s[i - 1] == QLatin1Char(' ') && i >= 2 && s[i - 2] == QLatin1Char(':'))
            return true;
    }
    return false;
}

QString Resolve(const QString& strBase, const QString& strDir)
{
    if (strDir.isEmpty())
        return strBase;
    // A relative strDir is taken from strBase and tidied: "/w/build" with "../src" gives "/w/src".
    return QDir::cleanPath(QDir::isAbsolutePath(strDir) ? strDir : QDir(strBase).filePath(strDir));
}

} // namespace

EProblemKind ClassifyProblemLine(QStringView s, EProblemKind kindBefore)
{
    qsizetype i = 0;
    while (i < s.size() && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t')))
        ++i;
    const QStringView t = s.mid(i);
    qsizetype nAfter = 0;
    const int nLevel = MakeLevel(t, &nAfter);
    // A line of make's ends here, whatever words follow: "make: *** [all] Error 2" is an error,
    // "make[1]: warning: x" is nothing.
    if (nLevel >= 0)
        return StartsWith(t, nAfter, QLatin1String(" *** ")) ? EProblemKind::Error : EProblemKind::None;
    // rustc's location line belongs to the diagnostic above it.
    if (StartsWith(t, 0, QLatin1String("--> ")))
        return kindBefore == EProblemKind::None ? EProblemKind::Context : kindBefore;
    // "fatal error:" needs its own test, because the "error:" inside it follows a word, not a
    // colon and a blank.
    if (HasTag(t, QLatin1String("fatal error:")) || HasTag(t, QLatin1String("error:")) || StartsWith(t, 0, QLatin1String("error[")))
        return EProblemKind::Error;
    if (HasTag(t, QLatin1String("warning:")) || StartsWith(t, 0, QLatin1String("warning[")))
        return EProblemKind::Warning;
    if (HasTag(t, QLatin1String("note:")))
        return EProblemKind::Note;
    if (t.contains(QLatin1String(": undefined reference to ")) || t.contains(QLatin1String(": multiple definition of ")))
        return EProblemKind::Error;
    // Python: the exception's name at the line's start ends a traceback.
    if (i == 0) {
        // Dots belong to the name, so "json.decoder.JSONDecodeError: x" counts. Indented lines are
        // left out by the test of i.
        qsizetype j = 0;
        while (j < t.size() && (t[j].isLetterOrNumber() || t[j] == QLatin1Char('_') || t[j] == QLatin1Char('.')))
            ++j;
        const QStringView name = t.left(j);
        if (j > 0 && j < t.size() && t[j] == QLatin1Char(':') && (name.endsWith(QLatin1String("Error")) || name.endsWith(QLatin1String("Exception"))))
            return EProblemKind::Error;
    }
    if (StartsWith(t, 0, QLatin1String("In file included from ")) || StartsWith(t, 0, QLatin1String("from "))
        || StartsWith(t, 0, QLatin1String("File \"")))
        return EProblemKind::Context;
    return EProblemKind::None;
}

void CDirectoryTracker::Reset(const QString& strBase)
{
    // The fallback directory is kept; it serves again whenever strBase is empty.
    m_strBase = strBase;
    m_mapMake.clear();
    m_strNinja.clear();
}

bool CDirectoryTracker::Feed(QStringView s)
{
    qsizetype nAfter = 0;
    const int nLevel = MakeLevel(s, &nAfter);
    QString strDir;
    if (nLevel >= 0) {
        // 19 is the length of " Entering directory"; the 25 for ninja below is counted the same
        // way.
        if (StartsWith(s, nAfter, QLatin1String(" Entering directory")) && QuotedDirectory(s, nAfter + 19, &strDir)) {
            m_mapMake[nLevel] = Resolve(DirectoryFor(QStringView()), strDir);
            return true;
        }
        if (StartsWith(s, nAfter, QLatin1String(" Leaving directory"))) {
            // The next lower level still in the map becomes the deepest again.
            m_mapMake.erase(nLevel);
            return true;
        }
        return false;
    }
    if (StartsWith(s, 0, QLatin1String("ninja: Entering directory")) && QuotedDirectory(s, 25, &strDir)) {
        // Starts from the step's own directory, not from one make has entered, and holds until the
        // next such line or Reset.
        m_strNinja = Resolve(BaseOr(), strDir);
        return true;
    }
    return false;
}

QString CDirectoryTracker::DirectoryFor(QStringView s) const
{
    qsizetype nAfter = 0;
    const int nLevel = s.isEmpty() ? -1 : MakeLevel(s, &nAfter);
    if (nLevel >= 0) {
        // make's own line: the level that printed it, or the one it runs in.
        auto it = m_mapMake.upper_bound(nLevel);
        // Steps back to the highest level not above nLevel: with levels 0 and 2 entered, a
        // "make[1]:" line gets the directory of level 0.
        if (it != m_mapMake.begin()) {
            --it;
            return it->second;
        }
        return m_strNinja.isEmpty() ? BaseOr() : m_strNinja;
    }
    // The map is ordered by level, so its last entry is the deepest; any make directory goes
    // before ninja's.
    if (!m_mapMake.empty())
        return m_mapMake.rbegin()->second;
    return m_strNinja.isEmpty() ? BaseOr() : m_strNinja;
}
