#pragma once
// Whole lines out of text that comes in pieces of any size: each line once
// its "\n" has come, without it and without a "\r" before it; the line still
// open at the end of a step through Finish.
#include <QString>

class CLineSplitter
{
public:
    template <typename OnLine>
    void Feed(const QString& strText, OnLine onLine)
    {
        m_strPartial += strText;
        qsizetype nStart = 0;
        for (;;) {
            const qsizetype nEnd = m_strPartial.indexOf(QLatin1Char('\n'), nStart);
            if (nEnd < 0)
                break;
            const qsizetype nLength = nEnd > nStart && m_strPartial.at(nEnd - 1) == QLatin1Char('\r')
                ? nEnd - 1 - nStart
                : nEnd - nStart;
            onLine(QStringView(m_strPartial).mid(nStart, nLength));
            nStart = nEnd + 1;
        }
        m_strPartial.remove(0, nStart);
    }

    template <typename OnLine>
    void Finish(OnLine onLine)
    {
        if (!m_strPartial.isEmpty())
            onLine(QStringView(m_strPartial));
        m_strPartial.clear();
    }

    void Clear() { m_strPartial.clear(); }

private:
    QString m_strPartial;
};
