#pragma once
// How a stretch of output text looks: colours and attributes as a program's
// SGR escape codes set them. Colours are kept as the program named them (the
// default, an index of the 256-colour table or an exact RGB value) and turned
// into real colours only when painting, against the pane's palette.
#include <QtGlobal>

#include <cstdint>

class CTextStyle
{
public:
    enum : std::uint8_t {
        kBold = 1,
        kDim = 2,
        kItalic = 4,
        kUnderline = 8,
        kInverse = 16,
        kTool = 32, // written by the tool itself, not by a build step
    };

    // A colour: 0 for the default, kIndexed | n for entry n of the 256-colour
    // table, kRgb | 0xRRGGBB for an exact colour.
    static constexpr std::uint32_t kDefault = 0;
    static constexpr std::uint32_t kIndexed = 0x01000000;
    static constexpr std::uint32_t kRgb = 0x02000000;

    std::uint32_t m_nForeground = kDefault;
    std::uint32_t m_nBackground = kDefault;
    std::uint8_t m_nFlags = 0;

    bool operator==(const CTextStyle& o) const
    {
        return m_nForeground == o.m_nForeground && m_nBackground == o.m_nBackground && m_nFlags == o.m_nFlags;
    }
    bool operator!=(const CTextStyle& o) const { return !(*this == o); }
    bool Has(std::uint8_t nFlag) const { return (m_nFlags & nFlag) != 0; }
};

// Applies the parameters of one SGR sequence (the text between "ESC [" and
// "m", e.g. "01;31" or "38:2::255:128:0") to the style. An empty list resets,
// as "0" does. Parameters this pane does not show (blink, hidden, fonts) are
// skipped, together with the arguments of colour parameters it cannot read.
void ApplySgr(CTextStyle& style, const char16_t* pParams, int nLength);
