#include "log/TextStyle.h"


namespace {

// The parameters of one sequence, each with the sub-parameters that follow it
// after colons; -1 for an empty field. Fixed sizes: a style sequence is
// parsed for every few words of coloured output.
constexpr int kMaxParams = 32;
constexpr int kMaxFields = 6;

// Left uninitialised on purpose: SplitParams sets what it uses, and Field
// reads only that. Clearing it costs more than the whole parse.
struct PARAMS
{
    int nCount;
    int nFields[kMaxParams];
    int nValues[kMaxParams][kMaxFields];
};

void SplitParams(const char16_t* p, int n, PARAMS& out)
{
    out.nCount = 1;
    out.nFields[0] = 0;
    int nValue = -1;
    for (int i = 0; i <= n; ++i) {
        const char16_t ch = i < n ? p[i] : u';';
        if (ch >= u'0' && ch <= u'9') {
            const int nDigit = ch - u'0';
            nValue = nValue < 0 ? nDigit : (nValue > 100000 ? nValue : nValue * 10 + nDigit);
            continue;
        }
        const int nParam = out.nCount - 1;
        if (out.nFields[nParam] < kMaxFields)
            out.nValues[nParam][out.nFields[nParam]++] = nValue;
        nValue = -1;
        if (ch != u':' && i < n) {
            if (out.nCount == kMaxParams)
                return;
            out.nFields[out.nCount++] = 0;
        }
    }
}

int Field(const PARAMS& params, int nParam, int nField)
{
    if (nParam >= params.nCount || nField >= params.nFields[nParam])
        return 0;
    const int n = params.nValues[nParam][nField];
    return n < 0 ? 0 : n;
}

std::uint32_t Channel(int n, int nShift)
{
    return static_cast<std::uint32_t>(n < 0 ? 0 : (n > 255 ? 255 : n)) << nShift;
}

// Reads an extended colour (38, 48): either as colon sub-parameters of the
// one parameter, or from the parameters after it. Sets nNext past the
// arguments it took; false when the colour cannot be read.
bool ReadExtendedColour(const PARAMS& params, int nAt, int& nNext, std::uint32_t& nColour)
{
    const int nFields = params.nFields[nAt];
    if (nFields > 1) {
        // 38:5:n, 38:2:r:g:b or 38:2:colourspace:r:g:b.
        const int nKind = Field(params, nAt, 1);
        if (nKind == 5 && nFields >= 3) {
            nColour = CTextStyle::kIndexed | Channel(Field(params, nAt, 2), 0);
            return true;
        }
        if (nKind == 2 && nFields >= 5) {
            const int nFirst = nFields >= 6 ? 3 : 2;
            nColour = CTextStyle::kRgb | Channel(Field(params, nAt, nFirst), 16)
                | Channel(Field(params, nAt, nFirst + 1), 8) | Channel(Field(params, nAt, nFirst + 2), 0);
            return true;
        }
        return false;
    }
    // 38;5;n or 38;2;r;g;b.
    const int nKind = Field(params, nAt + 1, 0);
    if (nKind == 5 && nAt + 2 < params.nCount) {
        nColour = CTextStyle::kIndexed | Channel(Field(params, nAt + 2, 0), 0);
        nNext = nAt + 3;
        return true;
    }
    if (nKind == 2 && nAt + 4 < params.nCount) {
        nColour = CTextStyle::kRgb | Channel(Field(params, nAt + 2, 0), 16) | Channel(Field(params, nAt + 3, 0), 8)
            | Channel(Field(params, nAt + 4, 0), 0);
        nNext = nAt + 5;
        return true;
    }
    // Without a kind that says how many arguments follow, the rest of the
    // sequence cannot be told apart from them.
    nNext = params.nCount;
    return false;
}

} // namespace

void ApplySgr(CTextStyle& style, const char16_t* pParams, int nLength)
{
    PARAMS params;
    SplitParams(pParams, nLength, params);
    const std::uint8_t nTool = style.m_nFlags & CTextStyle::kTool;
    for (int i = 0; i < params.nCount;) {
        const int n = Field(params, i, 0);
        int nNext = i + 1;
        switch (n) {
        case 0:
            style = CTextStyle();
            style.m_nFlags = nTool;
            break;
        case 1: style.m_nFlags |= CTextStyle::kBold; break;
        case 2: style.m_nFlags |= CTextStyle::kDim; break;
        case 3: style.m_nFlags |= CTextStyle::kItalic; break;
        case 4:
            // 4:0 is "no underline"; every other underline kind shows as one.
            if (params.nFields[i] > 1 && Field(params, i, 1) == 0)
                style.m_nFlags &= ~CTextStyle::kUnderline;
            else
                style.m_nFlags |= CTextStyle::kUnderline;
            break;
        case 7: style.m_nFlags |= CTextStyle::kInverse; break;
        case 21: style.m_nFlags |= CTextStyle::kUnderline; break;
        case 22: style.m_nFlags &= ~(CTextStyle::kBold | CTextStyle::kDim); break;
        case 23: style.m_nFlags &= ~CTextStyle::kItalic; break;
        case 24: style.m_nFlags &= ~CTextStyle::kUnderline; break;
        case 27: style.m_nFlags &= ~CTextStyle::kInverse; break;
        case 38:
        case 48: {
            std::uint32_t nColour = 0;
            if (ReadExtendedColour(params, i, nNext, nColour))
                (n == 38 ? style.m_nForeground : style.m_nBackground) = nColour;
            break;
        }
        case 39: style.m_nForeground = CTextStyle::kDefault; break;
        case 49: style.m_nBackground = CTextStyle::kDefault; break;
        default:
            if (n >= 30 && n <= 37)
                style.m_nForeground = CTextStyle::kIndexed | static_cast<std::uint32_t>(n - 30);
            else if (n >= 40 && n <= 47)
                style.m_nBackground = CTextStyle::kIndexed | static_cast<std::uint32_t>(n - 40);
            else if (n >= 90 && n <= 97)
                style.m_nForeground = CTextStyle::kIndexed | static_cast<std::uint32_t>(n - 90 + 8);
            else if (n >= 100 && n <= 107)
                style.m_nBackground = CTextStyle::kIndexed | static_cast<std::uint32_t>(n - 100 + 8);
            break;
        }
        i = nNext;
    }
}
