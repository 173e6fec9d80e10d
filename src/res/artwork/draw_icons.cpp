// Draws the application icon (128, a grey gear wheel) and the banner icon
// (132, the gear with a hammer across it) at every icon size as 32-bit PNGs
// with alpha, and icon 132 once more as the scalable icon_132.svg from the
// same shapes at 48 pixels, the desktop's icon at every larger size.
//
//   draw_icons <output directory> [<preview.png>]
//
// The preview, if asked for, shows every icon enlarged eight times with hard
// pixel edges, on a light and on a dark ground, to judge the small sizes.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRadialGradient>
#include <QString>
#include <QTextStream>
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
QPolygonF GearRim(const GEARSHAPE& gear)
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
    return poly;
}

QPainterPath GearOutline(const GEARSHAPE& gear)
{
    QPainterPath path;
    path.addPolygon(GearRim(gear));
    path.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(gear.ptCenter, gear.dHole, gear.dHole);
    return path.subtracted(hole);
}

struct GRADIENTSTOP
{
    double dAt;
    QColor crColor;
};

// The colours, shared by the PNGs and the SVG so the two cannot drift apart.
const GRADIENTSTOP kGearFill[] = {{0.0, QColor(0xd4, 0xd7, 0xdb)}, {0.55, QColor(0x9a, 0x9f, 0xa6)},
                                  {1.0, QColor(0x6a, 0x70, 0x78)}};
const GRADIENTSTOP kWood[] = {{0.0, QColor(0xe6, 0xaa, 0x5c)}, {1.0, QColor(0xa8, 0x68, 0x22)}};
const GRADIENTSTOP kSteel[] = {{0.0, QColor(0x9c, 0xb0, 0xc8)}, {0.45, QColor(0x56, 0x6e, 0x8c)},
                               {1.0, QColor(0x2c, 0x3c, 0x50)}};
const QColor kGearLine(0x3a, 0x3e, 0x44);
const QColor kGroove(0x5a, 0x5f, 0x66, 0xb0);
const QColor kWoodLine(0x4e, 0x2e, 0x0c);
const QColor kSteelLine(0x16, 0x1e, 0x29);

template <size_t N>
QLinearGradient Gradient(QPointF ptFrom, QPointF ptTo, const GRADIENTSTOP (&stops)[N])
{
    QLinearGradient gradient(ptFrom, ptTo);
    for (const GRADIENTSTOP& stop : stops)
        gradient.setColorAt(stop.dAt, stop.crColor);
    return gradient;
}

// A groove around the hub gives the wheel depth at the larger sizes; 0 when
// the wheel is too small for one.
double GrooveRadius(const GEARSHAPE& gear, double dLine)
{
    return gear.dTip >= 11.0 ? (gear.dHole + gear.dRoot) / 2.0 + dLine * 0.25 : 0.0;
}

void DrawGear(QPainter& painter, const GEARSHAPE& gear, double dLine)
{
    const QPainterPath outline = GearOutline(gear);
    const QRectF rcBounds = outline.boundingRect();
    painter.setPen(QPen(kGearLine, dLine, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Gradient(rcBounds.topLeft(), rcBounds.bottomRight(), kGearFill));
    painter.drawPath(outline);

    if (const double dHub = GrooveRadius(gear, dLine); dHub > 0.0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(kGroove, dLine * 0.8));
        painter.drawEllipse(gear.ptCenter, dHub, dHub);
    }
}

// A claw-less hammer lying from the lower left to the upper right, drawn
// upright in a local frame (the handle along +y, the head across the top)
// that is turned 45 degrees to the right about ptPivot.
struct HAMMERSHAPE
{
    QPointF ptPivot;
    double dAngle;
    QRectF rcHandle;
    double dHandleRadius;
    QRectF rcHead;
};

// nSize is the icon's edge; everything else scales with it.
HAMMERSHAPE HammerShape(int nSize, double dLine)
{
    const double s = nSize;
    const double dHandleWidth = std::max(2.0, s * 0.14);
    const double dHandleTop = -s * 0.12;
    const double dHandleBottom = s * 0.42;
    // The head, a little longer on the striking side.
    const double dHeadLeft = -s * 0.19;
    const double dHeadRight = s * 0.22;
    const double dHeadHeight = std::max(4.0, s * 0.21);
    return HAMMERSHAPE{QPointF(s * 0.56, s * 0.56), 45.0,
                       QRectF(-dHandleWidth / 2.0, dHandleTop, dHandleWidth, dHandleBottom - dHandleTop),
                       dHandleWidth * 0.3,
                       QRectF(dHeadLeft, dHandleTop - dHeadHeight + dLine, dHeadRight - dHeadLeft, dHeadHeight)};
}

void DrawHammer(QPainter& painter, const HAMMERSHAPE& hammer, double dLine)
{
    painter.save();
    painter.translate(hammer.ptPivot);
    painter.rotate(hammer.dAngle);
    const QRectF& rcHandle = hammer.rcHandle;
    painter.setPen(QPen(kWoodLine, dLine, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Gradient(rcHandle.topLeft(), rcHandle.topRight(), kWood));
    painter.drawRoundedRect(rcHandle, hammer.dHandleRadius, hammer.dHandleRadius);

    const QRectF& rcHead = hammer.rcHead;
    painter.setPen(QPen(kSteelLine, dLine, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Gradient(rcHead.topLeft(), rcHead.bottomLeft(), kSteel));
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

GEARSHAPE BannerGear(int nSize)
{
    // At the smallest size the wheel takes more room, so its teeth and hole
    // still show beside the hammer.
    const double dTip = nSize * (nSize <= 16 ? 0.40 : 0.37);
    const double dCenter = nSize * (nSize <= 16 ? 0.41 : 0.39);
    return GEARSHAPE{QPointF(dCenter, dCenter), dTip, dTip * 0.72, dTip * 0.32, nSize <= 24 ? 8 : 10};
}

QImage DrawBannerIcon(int nSize)
{
    QImage image = NewIconImage(nSize);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double dLine = LineWidth(nSize);
    DrawGear(painter, BannerGear(nSize), dLine);
    DrawHammer(painter, HammerShape(nSize, dLine), dLine);
    return image;
}

// SVG text of the same shapes. Numbers with three decimals: a thousandth of
// a pixel at 48 is far below what any renderer shows at 1024.
QString Num(double d)
{
    QString str = QString::number(d, 'f', 3);
    while (str.endsWith(QLatin1Char('0')))
        str.chop(1);
    if (str.endsWith(QLatin1Char('.')))
        str.chop(1);
    return str == QLatin1String("-0") ? QStringLiteral("0") : str;
}

QString SvgColor(const QColor& cr)
{
    return cr.name(QColor::HexRgb);
}

template <size_t N>
void WriteSvgGradient(QTextStream& out, const char* pszId, QPointF ptFrom, QPointF ptTo,
                      const GRADIENTSTOP (&stops)[N])
{
    out << "    <linearGradient id=\"" << pszId << "\" gradientUnits=\"userSpaceOnUse\" x1=\"" << Num(ptFrom.x())
        << "\" y1=\"" << Num(ptFrom.y()) << "\" x2=\"" << Num(ptTo.x()) << "\" y2=\"" << Num(ptTo.y()) << "\">\n";
    for (const GRADIENTSTOP& stop : stops)
        out << "      <stop offset=\"" << Num(stop.dAt) << "\" stop-color=\"" << SvgColor(stop.crColor) << "\"/>\n";
    out << "    </linearGradient>\n";
}

QString SvgRect(const QRectF& rc)
{
    return QStringLiteral("x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"")
        .arg(Num(rc.x()), Num(rc.y()), Num(rc.width()), Num(rc.height()));
}

// The gear's rim and its axle hole as one even-odd path, as GearOutline has it.
QString SvgGearPath(const GEARSHAPE& gear)
{
    const QPolygonF rim = GearRim(gear);
    QString str;
    for (int i = 0; i < rim.size(); ++i)
        str += (i == 0 ? QStringLiteral("M") : QStringLiteral(" L")) + Num(rim[i].x()) + QLatin1Char(',') +
               Num(rim[i].y());
    const QPointF& c = gear.ptCenter;
    const QString r = Num(gear.dHole);
    str += QStringLiteral(" Z M%1,%2 A%3,%3 0 1 0 %4,%2 A%3,%3 0 1 0 %1,%2 Z")
               .arg(Num(c.x() + gear.dHole), Num(c.y()), r, Num(c.x() - gear.dHole));
    return str;
}

QString BannerIconSvg(int nSize)
{
    const double dLine = LineWidth(nSize);
    const GEARSHAPE gear = BannerGear(nSize);
    const HAMMERSHAPE hammer = HammerShape(nSize, dLine);
    const QRectF rcGear = GearOutline(gear).boundingRect();

    QString strSvg;
    QTextStream out(&strSvg);
    const QString strSize = QString::number(nSize);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<!-- Drawn by src/res/artwork/draw_icons.cpp; edit that and redraw. -->\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << strSize << "\" height=\"" << strSize
        << "\" viewBox=\"0 0 " << strSize << ' ' << strSize << "\">\n"
        << "  <defs>\n";
    WriteSvgGradient(out, "gear", rcGear.topLeft(), rcGear.bottomRight(), kGearFill);
    WriteSvgGradient(out, "wood", hammer.rcHandle.topLeft(), hammer.rcHandle.topRight(), kWood);
    WriteSvgGradient(out, "steel", hammer.rcHead.topLeft(), hammer.rcHead.bottomLeft(), kSteel);
    out << "  </defs>\n";
    out << "  <path fill=\"url(#gear)\" fill-rule=\"evenodd\" stroke=\"" << SvgColor(kGearLine)
        << "\" stroke-width=\"" << Num(dLine) << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\""
        << SvgGearPath(gear) << "\"/>\n";
    if (const double dHub = GrooveRadius(gear, dLine); dHub > 0.0)
        out << "  <circle cx=\"" << Num(gear.ptCenter.x()) << "\" cy=\"" << Num(gear.ptCenter.y()) << "\" r=\""
            << Num(dHub) << "\" fill=\"none\" stroke=\"" << SvgColor(kGroove) << "\" stroke-opacity=\""
            << Num(kGroove.alphaF()) << "\" stroke-width=\"" << Num(dLine * 0.8) << "\"/>\n";
    out << "  <g transform=\"translate(" << Num(hammer.ptPivot.x()) << ' ' << Num(hammer.ptPivot.y()) << ") rotate("
        << Num(hammer.dAngle) << ")\" stroke-width=\"" << Num(dLine) << "\" stroke-linecap=\"square\""
        << " stroke-linejoin=\"miter\">\n"
        << "    <rect " << SvgRect(hammer.rcHandle) << " rx=\"" << Num(hammer.dHandleRadius) << "\" ry=\""
        << Num(hammer.dHandleRadius) << "\" fill=\"url(#wood)\" stroke=\"" << SvgColor(kWoodLine) << "\"/>\n"
        << "    <rect " << SvgRect(hammer.rcHead) << " fill=\"url(#steel)\" stroke=\"" << SvgColor(kSteelLine)
        << "\"/>\n"
        << "  </g>\n"
        << "</svg>\n";
    return strSvg;
}

bool SaveSvg(const QString& strSvg, const QDir& dirOut, int nId)
{
    const QString strPath = dirOut.filePath(QStringLiteral("icon_%1.svg").arg(nId));
    QFile file(strPath);
    const QByteArray utf8 = strSvg.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(utf8) != utf8.size() ||
        !file.flush()) {
        std::fprintf(stderr, "draw_icons: cannot write %s\n", qPrintable(strPath));
        return false;
    }
    return true;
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
    bOk = SaveSvg(BannerIconSvg(48), dirOut, 132) && bOk;
    if (argc == 3 && !SavePreview(listIcons, QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "draw_icons: cannot write %s\n", argv[2]);
        bOk = false;
    }
    return bOk ? 0 : 1;
}
