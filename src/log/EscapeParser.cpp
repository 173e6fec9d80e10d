#include "log/EscapeParser.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t kEsc = 0x1B;
constexpr char16_t kBel = 0x07;
// Longer than any sequence a real program writes; what goes on beyond it is
// garbage, not a sequence.
constexpr int kMaxSwallowed = 65536;
// Parameters read in one go; a longer sequence takes the slow path.
constexpr int kMaxWholeParams = 48;

// The end (past the final character) of a CSI sequence at j that lies
// whole in [j, n) and holds nothing but parameter characters; 0 otherwise,
// and then the states read it.
qsizetype WholeCsiAt(const char16_t* p, qsizetype j, qsizetype n)
{
    if (p[j] != kEsc || j + 1 >= n || p[j + 1] != u'[')
        return 0;
    const qsizetype nLast = std::min<qsizetype>(n, j + 2 + kMaxWholeParams);
    for (qsizetype k = j + 2; k < nLast; ++k) {
        const char16_t ch = p[k];
        if ((ch >= u'0' && ch <= u'9') || ch == u';' || ch == u':')
            continue;
        return ch >= 0x40 && ch <= 0x7E ? k + 1 : 0;
    }
    return 0;
}

} // namespace

namespace {

inline __attribute__((always_inline)) qsizetype FindControlInline(const char16_t* p, qsizetype i, qsizetype n)
{
#ifdef __SSE2__
    // Build logs are long runs of printable text; look at eight characters
    // at once for one that is not.
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFFE0));
    const __m128i zero = _mm_setzero_si128();
    const __m128i del = _mm_set1_epi16(0x7F);
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero), _mm_cmpeq_epi16(v, del));
        const int nMask = _mm_movemask_epi8(hit);
        if (nMask)
            return i + (__builtin_ctz(static_cast<unsigned>(nMask)) >> 1);
    }
#endif
    for (; i < n; ++i) {
        if (p[i] < 0x20 || p[i] == 0x7F)
            return i;
    }
    return n;
}

} // namespace

qsizetype FindControl(const char16_t* p, qsizetype i, qsizetype n)
{
    return FindControlInline(p, i, n);
}

void CEscapeParser::Reset()
{
    m_eState = kGround;
    m_nParams = 0;
    m_nSwallowed = 0;
    m_bPrivate = false;
    m_bOscString = false;
}

void CEscapeParser::Feed(const char16_t* p, qsizetype n, IEscapeSink& sink)
{
    qsizetype i = 0;
    while (i < n) {
        if (m_eState == kGround) {
            // Coloured output has a style code every few words, often two
            // in a row: one whole in this read is handed on from where it
            // stands, without going through the states one character at a
            // time.
            if (p[i] == kEsc) {
                if (const qsizetype nEnd = WholeCsiAt(p, i, n)) {
                    sink.OnCsi(p + i + 2, static_cast<int>(nEnd - i - 3), false, p[nEnd - 1]);
                    i = nEnd;
                    continue;
                }
            }
            qsizetype j = FindControlInline(p, i, n);
            // A tab is text.
            while (j < n && p[j] == u'\t') {
                j = FindControlInline(p, j + 1, n);
            }
            if (j < n && p[j] == u'\n') {
                sink.OnLine(p + i, j - i);
                i = j + 1;
                continue;
            }
            if (j > i)
                sink.OnText(p + i, j - i);
            if (j >= n)
                return;
            if (const qsizetype nEnd = WholeCsiAt(p, j, n)) {
                sink.OnCsi(p + j + 2, static_cast<int>(nEnd - j - 3), false, p[nEnd - 1]);
                i = nEnd;
                continue;
            }
            FeedSpecial(p[j], sink);
            i = j + 1;
            continue;
        }
        if (m_eState == kString) {
            // A string's payload (a clipboard's worth of OSC 52, a DCS image)
            // can be megabytes long: skip to what may end it.
            qsizetype j = i;
            while (j < n && p[j] != kEsc && p[j] != kBel && p[j] != u'\n')
                ++j;
            if (j > i) {
                i = j;
                continue;
            }
        }
        FeedSpecial(p[i], sink);
        ++i;
    }
}

void CEscapeParser::FeedSpecial(char16_t ch, IEscapeSink& sink)
{
    if (ch == u'\n') {
        // Ends whatever sequence was going on.
        Reset();
        sink.OnLineFeed();
        return;
    }
    switch (m_eState) {
    case kGround:
        if (ch == u'\r')
            sink.OnCarriageReturn();
        else if (ch == kEsc)
            m_eState = kEscape;
        else if (ch == u'\t')
            sink.OnText(&ch, 1);
        // Other control characters (bell, shifts, form feed...) show nothing.
        return;
    case kEscape:
        m_nSwallowed = 0;
        if (ch == u'[') {
            m_eState = kCsi;
            m_nParams = 0;
            m_bPrivate = false;
        } else if (ch == u']') {
            m_eState = kString;
            m_bOscString = true;
        } else if (ch == u'P' || ch == u'X' || ch == u'^' || ch == u'_') {
            m_eState = kString;
            m_bOscString = false;
        } else if (ch == kEsc) {
            m_eState = kEscape;
        } else if (ch >= 0x20 && ch <= 0x2F) {
            m_eState = kEscapeIntermediate; // ESC ( B and the like
        } else {
            m_eState = kGround; // ESC 7, ESC =, ESC c ...
        }
        return;
    case kEscapeIntermediate:
        if (ch == kEsc)
            m_eState = kEscape;
        else if (ch < 0x20 || ch > 0x2F)
            m_eState = kGround;
        return;
    case kCsi:
        if (ch >= 0x40 && ch <= 0x7E) {
            m_eState = kGround;
            sink.OnCsi(m_szParams, m_nParams, m_bPrivate, ch);
        } else if ((ch >= u'0' && ch <= u'9') || ch == u';' || ch == u':') {
            if (m_nParams < kMaxParams)
                m_szParams[m_nParams++] = ch;
            else
                m_bPrivate = true; // too long to read; consumed unseen
        } else if (ch >= 0x20 && ch <= 0x3F) {
            m_bPrivate = true; // private markers and intermediates
        } else if (ch == kEsc) {
            m_eState = kEscape;
        } else if (ch == u'\r') {
            sink.OnCarriageReturn();
        } else if (ch >= 0x20 || ++m_nSwallowed > kMaxSwallowed) {
            m_eState = kGround;
        }
        return;
    case kString:
        // However long, a string is consumed up to its end (or a line feed).
        if (ch == kEsc)
            m_eState = kStringEscape;
        else if (m_bOscString && ch == kBel)
            m_eState = kGround;
        // However long the string (a clipboard copy, an image), it is
        // consumed to its end: only a line feed cuts it short.
        return;
    case kStringEscape:
        // ESC \ is the string terminator; any other ESC starts anew.
        if (ch == u'\\') {
            m_eState = kGround;
        } else {
            m_eState = kEscape;
            FeedSpecial(ch, sink);
        }
        return;
    }
}
