// Draws the tool's two small image strips and writes them as 24-bit BMP files:
//   bitmap_130.bmp  status images: success, failure, not run, running, stopped
//   bitmap_131.bmp  header check boxes: none, unticked, ticked
// Each strip is 13 pixels high, its 13 x 13 images side by side; magenta is
// the transparent colour. Usage: draw_bitmaps <output directory>
#include "controls/CheckBoxLook.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kCell = 13;
constexpr int kHeight = kCell;

struct RGB
{
    std::uint8_t r, g, b;
};

constexpr RGB FromRgb(unsigned rgb)
{
    return RGB{std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb)};
}

constexpr RGB kMagenta{255, 0, 255};
constexpr RGB kWhite{255, 255, 255};
// The check-list's own box and tick colours, so the header's boxes look like
// the cells' boxes.
constexpr RGB kBoxFrame = FromRgb(XLIST_BOX_FRAME_RGB);
constexpr RGB kTick = FromRgb(XLIST_TICK_RGB);

class CStrip
{
public:
    explicit CStrip(int nImages) : m_nWidth(kCell * nImages), m_arrPixels(m_nWidth * kHeight, kMagenta) {}
    void Set(int nImage, int x, int y, RGB c)
    {
        if (x >= 0 && x < kCell && y >= 0 && y < kHeight)
            m_arrPixels[y * m_nWidth + nImage * kCell + x] = c;
    }
    bool WriteBmp(const std::string& strPath) const;

private:
    const int m_nWidth;
    std::vector<RGB> m_arrPixels;
};

void Put16(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

void Put32(std::vector<std::uint8_t>& out, unsigned v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

bool CStrip::WriteBmp(const std::string& strPath) const
{
    const unsigned cbRow = (m_nWidth * 3 + 3) & ~3u;
    const unsigned cbPixels = cbRow * kHeight;
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + cbPixels); // file size
    Put32(out, 0);             // reserved
    Put32(out, 54);            // offset of the pixels
    Put32(out, 40);            // BITMAPINFOHEADER
    Put32(out, m_nWidth);
    Put32(out, kHeight);       // positive: rows bottom-up
    Put16(out, 1);             // planes
    Put16(out, 24);            // bits per pixel
    Put32(out, 0);             // no compression
    Put32(out, cbPixels);
    Put32(out, 2835);          // 72 dpi
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = kHeight - 1; y >= 0; --y) {
        for (int x = 0; x < m_nWidth; ++x) {
            const RGB c = m_arrPixels[y * m_nWidth + x];
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
        }
        for (unsigned k = m_nWidth * 3; k < cbRow; ++k)
            out.push_back(0);
    }
    FILE* pFile = std::fopen(strPath.c_str(), "wb");
    if (!pFile)
        return false;
    const bool bWritten = std::fwrite(out.data(), 1, out.size(), pFile) == out.size();
    return std::fclose(pFile) == 0 && bWritten;
}

bool InDisc(int x, int y)
{
    const int dx = x - 6, dy = y - 6;
    return dx * dx + dy * dy <= 42;
}

// A disc with a darker rim and a lighter upper left, so it reads as a button.
void DrawDisc(CStrip& strip, int nImage, RGB crRim, RGB crFace, RGB crShine)
{
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x) {
            if (!InDisc(x, y))
                continue;
            const bool bRim = !InDisc(x - 1, y) || !InDisc(x + 1, y) || !InDisc(x, y - 1) || !InDisc(x, y + 1);
            const int dx = x - 4, dy = y - 4;
            const bool bShine = dx * dx + dy * dy <= 5;
            strip.Set(nImage, x, y, bRim ? crRim : (bShine ? crShine : crFace));
        }
}

// The check boxes' tick, also the mark of the success image.
void DrawTick(CStrip& strip, int nImage, RGB c)
{
    for (int k = 0; k < XLIST_TICK_STROKES; ++k)
        for (int d = 0; d < XLIST_TICK_STROKE_LENGTH; ++d)
            strip.Set(nImage, XLIST_TICK_LEFT + k, XLIST_TICK_STROKE_TOP[k] + d, c);
}

void DrawCross(CStrip& strip, int nImage, RGB c)
{
    for (int k = 3; k <= 9; ++k) {
        strip.Set(nImage, k, k, c);
        strip.Set(nImage, 12 - k, k, c);
        if (k < 9) {
            strip.Set(nImage, k + 1, k, c);
            strip.Set(nImage, 11 - k, k, c);
        }
    }
}

void DrawBar(CStrip& strip, int nImage, RGB c)
{
    for (int y = 5; y <= 7; ++y)
        for (int x = 3; x <= 9; ++x)
            strip.Set(nImage, x, y, c);
}

// A "play" triangle pointing right, columns 4 to 9, seven rows high at its
// left and one at its tip, centred on row 6.
void DrawTriangle(CStrip& strip, int nImage, RGB c)
{
    for (int k = 0; k <= 5; ++k) {
        const int nHalf = (3 * (5 - k) + 2) / 5;
        for (int y = 6 - nHalf; y <= 6 + nHalf; ++y)
            strip.Set(nImage, 4 + k, y, c);
    }
}

// A "stop" square, five by five, centred.
void DrawSquare(CStrip& strip, int nImage, RGB c)
{
    for (int y = 4; y <= 8; ++y)
        for (int x = 4; x <= 8; ++x)
            strip.Set(nImage, x, y, c);
}

void DrawBox(CStrip& strip, int nImage)
{
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x) {
            const bool bEdge = x == 0 || y == 0 || x == kCell - 1 || y == kCell - 1;
            strip.Set(nImage, x, y, bEdge ? kBoxFrame : kWhite);
        }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    const std::string strDir = argv[1];

    CStrip status(5);
    DrawDisc(status, 0, RGB{16, 110, 32}, RGB{36, 160, 56}, RGB{96, 200, 110});
    DrawTick(status, 0, kWhite);
    DrawDisc(status, 1, RGB{140, 16, 16}, RGB{210, 40, 40}, RGB{240, 110, 100});
    DrawCross(status, 1, kWhite);
    DrawDisc(status, 2, RGB{100, 100, 100}, RGB{150, 150, 150}, RGB{190, 190, 190});
    DrawBar(status, 2, kWhite);
    DrawDisc(status, 3, RGB{20, 64, 150}, RGB{40, 104, 214}, RGB{110, 160, 240});
    DrawTriangle(status, 3, kWhite);
    // Amber, apart from the failure's red: the user ended it, nothing broke.
    DrawDisc(status, 4, RGB{150, 90, 0}, RGB{224, 140, 0}, RGB{248, 196, 90});
    DrawSquare(status, 4, kWhite);

    CStrip checks(3); // image 0 stays wholly transparent
    DrawBox(checks, 1);
    DrawBox(checks, 2);
    DrawTick(checks, 2, kTick);

    if (!status.WriteBmp(strDir + "/bitmap_130.bmp") || !checks.WriteBmp(strDir + "/bitmap_131.bmp")) {
        std::perror("draw_bitmaps");
        return 1;
    }
    return 0;
}
