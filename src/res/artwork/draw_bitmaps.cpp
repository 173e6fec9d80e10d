// Draws the tool's two small image strips and writes them as 24-bit BMP files:
//   bitmap_130.bmp  status images: success, failure, not run, running, stopped
//   bitmap_131.bmp  header check boxes: none, unticked, ticked
// Each strip is 13 pixels high, its 13 x 13 images side by side; magenta is
// the transparent colour. The same strips are drawn again for screens with
// two and three device pixels per pixel (bitmap_130@2x.bmp, @3x), 26 and 39
// pixels high with the same images in the same order: the shapes are drawn
// afresh at each scale, so edges stay sharp instead of turning into blocks.
// Usage: draw_bitmaps <output directory>
#include "controls/CheckBoxLook.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kCell = 13;
// The scales drawn, device pixels per pixel.
constexpr int kScales[] = {1, 2, 3};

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

// One strip at one scale. Drawing addresses pixels of the 13 x 13 images;
// at a scale above 1 a pixel is a block of device pixels, and Fill draws a
// shape by the device pixels whose centres lie inside it.
class CStrip
{
public:
    CStrip(int nImages, int nScale)
        : m_nScale(nScale), m_nCell(kCell * nScale), m_nWidth(m_nCell * nImages), m_nHeight(m_nCell),
          m_arrPixels(m_nWidth * m_nHeight, kMagenta)
    {
    }
    int Scale() const { return m_nScale; }
    // Pixel (x, y) of image nImage, a block of Scale() x Scale() device pixels.
    void Set(int nImage, int x, int y, RGB c)
    {
        for (int dy = 0; dy < m_nScale; ++dy)
            for (int dx = 0; dx < m_nScale; ++dx)
                SetDevice(nImage, x * m_nScale + dx, y * m_nScale + dy, c);
    }
    void SetDevice(int nImage, int dx, int dy, RGB c)
    {
        if (dx >= 0 && dx < m_nCell && dy >= 0 && dy < m_nHeight)
            m_arrPixels[dy * m_nWidth + nImage * m_nCell + dx] = c;
    }
    // Every device pixel of image nImage whose centre (u, v), in pixels of
    // the 13 x 13 image, fnInside(u, v) accepts.
    template <class F> void Fill(int nImage, F fnInside, RGB c)
    {
        for (int dy = 0; dy < m_nHeight; ++dy)
            for (int dx = 0; dx < m_nCell; ++dx)
                if (fnInside((dx + 0.5) / m_nScale, (dy + 0.5) / m_nScale))
                    SetDevice(nImage, dx, dy, c);
    }
    bool WriteBmp(const std::string& strPath) const;

private:
    const int m_nScale;
    const int m_nCell;
    const int m_nWidth;
    const int m_nHeight;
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
    const unsigned cbPixels = cbRow * m_nHeight;
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + cbPixels); // file size
    Put32(out, 0);             // reserved
    Put32(out, 54);            // offset of the pixels
    Put32(out, 40);            // BITMAPINFOHEADER
    Put32(out, m_nWidth);
    Put32(out, m_nHeight);     // positive: rows bottom-up
    Put16(out, 1);             // planes
    Put16(out, 24);            // bits per pixel
    Put32(out, 0);             // no compression
    Put32(out, cbPixels);
    Put32(out, 2835);          // 72 dpi
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = m_nHeight - 1; y >= 0; --y) {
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

// The disc as a shape: centred on the middle of pixel (6, 6), as large as the
// pixels above.
constexpr double kDiscCentre = 6.5;
constexpr double kDiscRadius = 6.48;

double DistanceTo(double u, double v, double x, double y)
{
    return std::sqrt((u - x) * (u - x) + (v - y) * (v - y));
}

// A disc with a darker rim and a lighter upper left, so it reads as a button.
// The rim is one pixel wide at every scale.
void DrawDisc(CStrip& strip, int nImage, RGB crRim, RGB crFace, RGB crShine)
{
    if (strip.Scale() > 1) {
        strip.Fill(nImage, [](double u, double v) { return DistanceTo(u, v, kDiscCentre, kDiscCentre) <= kDiscRadius; },
                   crRim);
        strip.Fill(nImage, [](double u, double v) { return DistanceTo(u, v, kDiscCentre, kDiscCentre) <= kDiscRadius - 1; },
                   crFace);
        strip.Fill(nImage, [](double u, double v) { return DistanceTo(u, v, 4.5, 4.5) <= 2.24; }, crShine);
        return;
    }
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
    if (strip.Scale() > 1) {
        strip.Fill(nImage, XListTickCovers, c);
        return;
    }
    for (int k = 0; k < XLIST_TICK_STROKES; ++k)
        for (int d = 0; d < XLIST_TICK_STROKE_LENGTH; ++d)
            strip.Set(nImage, XLIST_TICK_LEFT + k, XLIST_TICK_STROKE_TOP[k] + d, c);
}

void DrawCross(CStrip& strip, int nImage, RGB c)
{
    if (strip.Scale() > 1) {
        // Two strokes through the pixels below, as wide as they are.
        strip.Fill(nImage,
                   [](double u, double v) {
                       return XListSegmentDistance(u, v, 3.9, 3.5, 9.6, 9.2) <= 0.75
                           || XListSegmentDistance(u, v, 9.1, 3.5, 3.4, 9.2) <= 0.75;
                   },
                   c);
        return;
    }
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
    if (strip.Scale() > 1) {
        // Left edge at x 4 from row 2.5 to 10.5, the tip at (10, 6.5).
        strip.Fill(nImage,
                   [](double u, double v) { return u >= 4 && u < 10 && std::fabs(v - 6.5) <= 4.0 * (10 - u) / 6; },
                   c);
        return;
    }
    for (int k = 0; k <= 5; ++k) {
        const int nHalf = (3 * (5 - k) + 2) / 5;
        for (int y = 6 - nHalf; y <= 6 + nHalf; ++y)
            strip.Set(nImage, 4 + k, y, c);
    }
}

// A "stop" square, five by five, centred; a block at every scale, whose
// edges stay sharp.
void DrawSquare(CStrip& strip, int nImage, RGB c)
{
    for (int y = 4; y <= 8; ++y)
        for (int x = 4; x <= 8; ++x)
            strip.Set(nImage, x, y, c);
}

// A frame one pixel wide (a block of device pixels at a larger scale) on white.
void DrawBox(CStrip& strip, int nImage)
{
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x) {
            const bool bEdge = x == 0 || y == 0 || x == kCell - 1 || y == kCell - 1;
            strip.Set(nImage, x, y, bEdge ? kBoxFrame : kWhite);
        }
}

// The status images of bitmap 130, in their order.
constexpr int kStatusImages = 5;
void DrawStatusImages(CStrip& status)
{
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
}

// The check-box images of bitmap 131; image 0 stays wholly transparent.
constexpr int kCheckImages = 3;
void DrawCheckImages(CStrip& checks)
{
    DrawBox(checks, 1);
    DrawBox(checks, 2);
    DrawTick(checks, 2, kTick);
}

std::string ScaledName(const char* pszBase, int nScale)
{
    return std::string(pszBase) + (nScale == 1 ? "" : "@" + std::to_string(nScale) + "x") + ".bmp";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    const std::string strDir = argv[1];
    for (int nScale : kScales) {
        CStrip status(kStatusImages, nScale);
        DrawStatusImages(status);
        CStrip checks(kCheckImages, nScale);
        DrawCheckImages(checks);
        if (!status.WriteBmp(strDir + "/" + ScaledName("bitmap_130", nScale))
            || !checks.WriteBmp(strDir + "/" + ScaledName("bitmap_131", nScale))) {
            std::perror("draw_bitmaps");
            return 1;
        }
    }
    return 0;
}
