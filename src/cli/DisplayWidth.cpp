#include "cli/DisplayWidth.h"

#include <QList>
#include <QString>

#include <clocale>
#include <cwchar>
#include <locale.h>

namespace {

// The width tables of the C library, from a UTF-8 locale of its own, so the
// process's locale (often "C" in a CI job) does not turn every wide name into
// one column. Made once; null when no such locale exists.
locale_t Utf8Locale()
{
    static const locale_t hLocale = [] {
        for (const char* pszName : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
            if (locale_t h = ::newlocale(LC_CTYPE_MASK, pszName, static_cast<locale_t>(nullptr)))
                return h;
        return static_cast<locale_t>(nullptr);
    }();
    return hLocale;
}

int CharWidth(char32_t c)
{
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return 0;
    if (const locale_t hLocale = Utf8Locale()) {
        const locale_t hOld = ::uselocale(hLocale);
        const int nWidth = ::wcwidth(static_cast<wchar_t>(c));
        ::uselocale(hOld);
        if (nWidth >= 0)
            return nWidth;
    }
    // Without the tables: marks take no column, the rest one.
    const QChar::Category category = QChar::category(c);
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing)
        return 0;
    return 1;
}

} // namespace

int DisplayWidth(const std::string& strUtf8)
{
    // Decoded with the replacement character for each byte that is not
    // UTF-8, one column each, as a terminal shows them.
    const QString str = QString::fromUtf8(strUtf8.data(), static_cast<qsizetype>(strUtf8.size()));
    int nWidth = 0;
    for (char32_t c : str.toUcs4())
        nWidth += CharWidth(c);
    return nWidth;
}

std::string PadToWidth(const std::string& strUtf8, int nColumns)
{
    const int nWidth = DisplayWidth(strUtf8);
    return nWidth >= nColumns ? strUtf8 : strUtf8 + std::string(static_cast<size_t>(nColumns - nWidth), ' ');
}
