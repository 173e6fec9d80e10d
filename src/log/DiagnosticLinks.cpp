#include "log/DiagnosticLinks.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Longer than any path a tool prints; a longer "path" is not one.
constexpr int kMaxPath = 4096;

bool IsDigit(QChar ch)
{
    return ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
}

// Reads digits at i; the number (0 when there are none, which callers treat
// as no match) and i past them.
int ReadNumber(QStringView s, int& i)
{
    int n = 0;
    const int nStart = i;
    while (i < s.size() && IsDigit(s[i]) && i - nStart < 9)
        n = n * 10 + (s[i++].unicode() - '0');
    return i > nStart ? n : 0;
}

int SkipBlanks(QStringView s, int i)
{
    while (i < s.size() && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t')))
        ++i;
    return i;
}

// "path:line[:column]" at i, ended by cEnd (or by the end of the line when
// cEnd is 0); the link spans path to the last number.
bool ReadPathLineColumn(QStringView s, int i, QChar cEnd, CDIAGNOSTICLINK& link)
{
    const int nPathStart = i;
    const int nColon = static_cast<int>(s.indexOf(QLatin1Char(':'), i));
    if (nColon <= nPathStart || nColon - nPathStart > kMaxPath)
        return false;
    int j = nColon + 1;
    const int nLine = ReadNumber(s, j);
    if (nLine <= 0)
        return false;
    int nColumn = 0;
    int nEnd = j;
    if (j + 1 < s.size() && s[j] == QLatin1Char(':') && IsDigit(s[j + 1])) {
        ++j;
        nColumn = ReadNumber(s, j);
        nEnd = j;
    }
    const bool bEnded = cEnd.isNull() ? (j == s.size() || s[j] == QLatin1Char(':') || s[j] == QLatin1Char(' ') || s[j] == QLatin1Char(','))
                                      : (j < s.size() && s[j] == cEnd);
    if (!bEnded)
        return false;
    link.strFile = s.mid(nPathStart, nColon - nPathStart).toString();
    link.nLine = nLine;
    link.nColumn = nColumn;
    link.nFrom = nPathStart;
    link.nTo = nEnd;
    return true;
}

bool StartsWithAt(QStringView s, int i, QLatin1String prefix)
{
    return s.mid(i).startsWith(prefix);
}

} // namespace

bool FindDiagnosticLocation(QStringView s, CDIAGNOSTICLINK& link)
{
    int i = SkipBlanks(s, 0);
    if (i >= s.size())
        return false;

    // rustc: " --> path:line:col"
    if (StartsWithAt(s, i, QLatin1String("--> ")))
        return ReadPathLineColumn(s, i + 4, QChar(), link);

    // Python: File "path", line N
    if (StartsWithAt(s, i, QLatin1String("File \""))) {
        const int nPath = i + 6;
        const int nQuote = static_cast<int>(s.indexOf(QLatin1Char('"'), nPath));
        if (nQuote <= nPath || !StartsWithAt(s, nQuote, QLatin1String("\", line ")))
            return false;
        int j = nQuote + 8;
        const int nLine = ReadNumber(s, j);
        if (nLine <= 0)
            return false;
        link.strFile = s.mid(nPath, nQuote - nPath).toString();
        link.nLine = nLine;
        link.nColumn = 0;
        link.nFrom = nPath;
        link.nTo = nQuote;
        return true;
    }

    // make: "make: *** [Makefile:12: target] Error 1", also "make[2]: ..."
    if (StartsWithAt(s, i, QLatin1String("make"))) {
        int j = i + 4;
        if (j < s.size() && s[j] == QLatin1Char('[')) {
            ++j;
            ReadNumber(s, j);
            if (j >= s.size() || s[j] != QLatin1Char(']'))
                return false;
            ++j;
        }
        if (!StartsWithAt(s, j, QLatin1String(": *** [")))
            return false;
        return ReadPathLineColumn(s, j + 7, QLatin1Char(':'), link);
    }

    // gcc's include chain
    if (StartsWithAt(s, i, QLatin1String("In file included from ")))
        i += 22;
    else if (StartsWithAt(s, i, QLatin1String("from ")))
        i += 5;
    // gcc, clang, ld: "path:line[:column]:" (a comma in the include chain)
    return ReadPathLineColumn(s, i, QChar(), link);
}

bool ResolveDiagnosticFile(const QString& strBaseDir, CDIAGNOSTICLINK& link)
{
    if (link.strFile.isEmpty())
        return false;
    const QString strPath = QDir::isAbsolutePath(link.strFile) ? link.strFile : QDir(strBaseDir).filePath(link.strFile);
    const QFileInfo info(strPath);
    if (!info.isFile())
        return false;
    link.strFile = QDir::cleanPath(info.absoluteFilePath());
    return true;
}
