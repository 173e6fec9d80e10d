// Draws the application icon (128, a grey gear wheel) and the banner icon
// (132, the gear with a hammer across it) at every icon size as 32-bit PNGs
// with alpha.
//
//   draw_icons <output directory> [<preview.png>]
//
// The preview, if asked for, shows every icon enlarged eight times with hard
// pixel edges, on a light and on a dark ground, to judge the small sizes.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRadialGradient>
#include <QString>
#include <QTransform>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSizes[] = {16, 24, 32, 48};
constexpr double kPi = 3.14159265358979323846;

struct GEARSHAPE
{
    QPointF ptCenter;
    double dTip;     // radius of the tooth tips
    double dRoot;    // radius between the teeth
    double dHole;    // radius of the axle hole
    int nTeeth;
};

// Teeth narrower at the tip than at the root, so they read as teeth even
// when only a few pixels tall.
QPainterPath GearOutline(const GEARSHAPE& gear)
{
    QPolygonF poly;
    const double dPitch = 2.0 * kPi / gear.nTeeth;
    const double dRootHalf = dPitch * 0.29;
    const double dTipHalf = dPitch * 0.19;
    for (int i = 0; i < gear.nTeeth; ++i) {
        const double a = -kPi / 2.0 + i * dPitch;
        auto at = [&](double dAngle, double dRadius) {
            return gear.ptCenter + QPointF(std::cos(dAngle) * dRadius, std::sin(dAngle) * dRadius);
        };
        poly << at(a - dRootHalf, gear.dRoot) << at(a - dTipHalf, gear.dTip) << at(a + dTipHalf, gear.dTip)
             << at(a + dRootHalf, gear.dRoot);
        // The gap between two teeth follows the root circle.
        const double dGapStart = a + dRootHalf;
        const double dGapEnd = a + dPitch - dRootHalf;
        for (int k = 1; k < 3; ++k)
            poly << at(dGapStart + (dGapEnd - dGapStart) * k / 3.0, gear.dRoot);
    }
    QPainterPath path;
    path.addPolygon(poly);
    path.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(gear.ptCenter, gear.dHole, gear.dHole);
    return path.subtracted(hole);
}

void DrawGear(QPainter& painter, const GEARSHAPE& gear, double dLine)
{
    const QPainterPath outline = GearOutline(gear);
    const QRectF rcBounds = outline.boundingRect();
    QLinearGradient fill(rcBounds.topLeft(), rcBounds.bottomRight());
    fill.setColorAt(0.0, QColor(0xd4, 0xd7, 0xdb));
    fill.setColorAt(0.55, QColor(0x9a, 0x9f, 0xa6));
    fill.setColorAt(1.0, QColor(0x6a, 0x70, 0x78));
    painter.setPen(QPen(QColor(0x3a, 0x3e, 0x44), dLine, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(fill);
    painter.drawPath(outline);

    // A groove around the hub gives the wheel depth at the larger sizes.
    if (gear.dTip >= 11.0) {
        const double dHub = (gear.dHole + gear.dRoot) / 2.0 + dLine * 0.25;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0x5a, 0x5f, 0x66, 0xb0), dLine * 0.8));
        painter.drawEllipse(gear.ptCenter, dHub, dHub);
    }
}

// A claw-less hammer lying from the lower left to the upper right; nSize is
// the icon's edge, everything else scales with it.
void DrawHammer(QPainter& painter, int nSize, double dLine)
{
    const double s = nSize;
    painter.save();
    // Draw upright in a local frame: the handle along +y, the head across the
    // top; then turn it 45 degrees to the right.
    painter.translate(s * 0.56, s * 0.56);
    painter.rotate(45.0);

    const double dHandleWidth = std::max(2.0, s * 0.14);
    const double dHandleTop = -s * 0.12;
    const double dHandleBottom = s * 0.42;
    QRectF rcHandle(-dHandleWidth / 2.0, dHandleTop, dHandleWidth, dHandleBottom - dHandleTop);
    QLinearGradient wood(rcHandle.topLeft(), rcHandle.topRight());
    wood.setColorAt(0.0, QColor(0xe6, 0xaa, 0x5c));
    wood.setColorAt(1.0, QColor(0xa8, 0x68, 0x22));
    painter.setPen(QPen(QColor(0x4e, 0x2e, 0x0c), dLine, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(wood);
    painter.drawRoundedRect(rcHandle, dHandleWidth * 0.3, dHandleWidth * 0.3);

    // The head, a little longer on the striking side.
    const double dHeadLeft = -s * 0.19;
    const double dHeadRight = s * 0.22;
    const double dHeadHeight = std::max(4.0, s * 0.21);
    QRectF rcHead(dHeadLeft, dHandleTop - dHeadHeight + dLine, dHeadRight - dHeadLeft, dHeadHeight);
    QLinearGradient steel(rcHead.topLeft(), rcHead.bottomLeft());
    steel.setColorAt(0.0, QColor(0x9c, 0xb0, 0xc8));
    steel.setColorAt(0.45, QColor(0x56, 0x6e, 0x8c));
    steel.setColorAt(1.0, QColor(0x2c, 0x3c, 0x50));
    painter.setPen(QPen(QColor(0x16, 0x1e, 0x29), dLine, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(steel);
    painter.drawRect(rcHead);
    painter.restore();
}

double LineWidth(int nSize)
{
    return nSize <= 16 ? 1.0 : nSize / 24.0 + 0.25;
}

QImage NewIconImage(int nSize)
{
    QImage image(nSize, nSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

QImage DrawApplicationIcon(int nSize)
{
    QImage image = NewIconImage(nSize);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double dLine = LineWidth(nSize);
    const double dTip = nSize / 2.0 - dLine / 2.0 - 0.1;
    GEARSHAPE gear{QPointF(nSize / 2.0, nSize / 2.0), dTip, dTip * 0.74, dTip * 0.30, nSize <= 24 ? 8 : 10};
    DrawGear(painter, gear, dLine);
    return image;
}

QImage DrawBannerIcon(int nSize)
{
    QImage image = NewIconImage(nSize);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double dLine = LineWidth(nSize);
    // At the smallest size the wheel takes more room, so its teeth and hole
    // still show beside the hammer.
    const double dTip = nSize * (nSize <= 16 ? 0.40 : 0.37);
    const double dCenter = nSize * (nSize <= 16 ? 0.41 : 0.39);
    GEARSHAPE gear{QPointF(dCenter, dCenter), dTip, dTip * 0.72, dTip * 0.32, nSize <= 24 ? 8 : 10};
    DrawGear(painter, gear, dLine);
    DrawHammer(painter, nSize, dLine);
    return image;
}

bool SaveIcon(const QImage& image, const QDir& dirOut, int nId, int nSize)
{
    const QString strPath = dirOut.filePath(QStringLiteral("icon_%1_%2.png").arg(nId).arg(nSize));
    if (!image.save(strPath, "PNG")) {
        std::fprintf(stderr, "draw_icons: cannot write %s\n", qPrintable(strPath));
        return false;
    }
    return true;
}

bool SavePreview(const std::vector<QImage>& listIcons, const QString& strPath)
{
    constexpr int kZoom = 8;
    constexpr int kGap = 8;
    int nWidth = kGap;
    for (const QImage& icon : listIcons)
        nWidth += icon.width() * kZoom + kGap;
    const int nRow = 48 * kZoom + 2 * kGap;
    QImage sheet(nWidth, 2 * nRow, QImage::Format_ARGB32);
    sheet.fill(QColor(0xf0, 0xf0, 0xf0));
    QPainter painter(&sheet);
    painter.fillRect(QRect(0, nRow, nWidth, nRow), QColor(0x30, 0x30, 0x30));
    for (int nBand = 0; nBand < 2; ++nBand) {
        int x = kGap;
        for (const QImage& icon : listIcons) {
            const QImage big = icon.scaled(icon.size() * kZoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            painter.drawImage(x, nBand * nRow + kGap, big);
            x += big.width() + kGap;
        }
    }
    painter.end();
    return sheet.save(strPath, "PNG");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: draw_icons <output directory> [<preview.png>]\n");
        return 2;
    }
    const QDir dirOut(QString::fromLocal8Bit(argv[1]));
    if (!dirOut.exists()) {
        std::fprintf(stderr, "draw_icons: no directory %s\n", argv[1]);
        return 1;
    }
    std::vector<QImage> listIcons;
    bool bOk = true;
    for (int nSize : kSizes) {
        const QImage app = DrawApplicationIcon(nSize);
        bOk = SaveIcon(app, dirOut, 128, nSize) && bOk;
        listIcons.push_back(app);
    }
    for (int nSize : kSizes) {
        const QImage banner = DrawBannerIcon(nSize);
        bOk = SaveIcon(banner, dirOut, 132, nSize) && bOk;
        listIcons.push_back(banner);
    }
    if (argc == 3 && !SavePreview(listIcons, QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "draw_icons: cannot write %s\n", argv[2]);
        bOk = false;
    }
    return bOk ? 0 : 1;
}
