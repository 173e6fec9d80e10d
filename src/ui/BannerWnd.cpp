#include "ui/BannerWnd.h"

#include "controls/CellPainter.h"
#include "platform/system_metrics.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QList>
#include <QPaintEvent>
#include <QPainter>
#include <QRect>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kAlignLeft = 0;
constexpr int kAlignCenter = 1;
constexpr int kAlignRight = 2;

// A rectangle given by its edges, right and bottom exclusive.
QRect EdgeRect(int nLeft, int nTop, int nRight, int nBottom)
{
    return QRect(QPoint(nLeft, nTop), QSize(nRight - nLeft, nBottom - nTop));
}

QString WithLineSeparators(QString strText)
{
    strText.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    strText.replace(QLatin1Char('\n'), QChar::LineSeparator);
    strText.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return strText;
}

QString WithoutTrailingBlanks(QString strText)
{
    int n = strText.size();
    while (n > 0 && (strText.at(n - 1).isSpace() || strText.at(n - 1) == QChar::LineSeparator))
        --n;
    strText.truncate(n);
    return strText;
}

// The last line that shows when text is left over: its text runs on to the
// next hard line break and is cut with an ellipsis where the line ends.
QString ElidedLastLine(const QFontMetrics& fm, const QString& strText, int nStart, int nWidth)
{
    const int nBreak = strText.indexOf(QChar::LineSeparator, nStart);
    QString strLine = strText.mid(nStart, nBreak < 0 ? -1 : nBreak - nStart);
    if (fm.horizontalAdvance(strLine) <= nWidth)
        strLine = WithoutTrailingBlanks(strLine) + QChar(0x2026);
    return fm.elidedText(strLine, Qt::ElideRight, nWidth);
}

// Grows a window downward by nGrow pixels of client height, keeping its
// position. A program may resize a window beyond the size its user may drag
// it to, so size constraints are widened rather than obeyed.
void GrowWindowHeight(QWidget* pWindow, int nGrow)
{
    const int nNewHeight = pWindow->height() + nGrow;
    if (pWindow->minimumHeight() == pWindow->maximumHeight())
        pWindow->setFixedHeight(nNewHeight);
    else if (pWindow->maximumHeight() < nNewHeight)
        pWindow->setMaximumHeight(nNewHeight);
    pWindow->resize(pWindow->width(), nNewHeight);
}

}  // namespace

int DrawBannerText(QPainter& painter, const QRect& rcText, const QString& strText, const QFont& font,
                   int nAlign, const QColor& crText, const QColor& crBack)
{
    if (strText.isEmpty() || rcText.width() <= 0 || rcText.height() <= 0)
        return 0;

    const QString strLayout = WithLineSeparators(strText);
    const QFontMetrics fm(font);
    const int nLineHeight = std::max(1, fm.height());
    const int nWidth = rcText.width();

    QTextLayout layout(strLayout, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);

    // Line starts that are drawn: the first line always, each later one only
    // if it fits into the rectangle whole.
    QList<int> listStarts;
    QList<int> listLengths;
    int nLeftOver = -1;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(nWidth);
        const int nIndex = static_cast<int>(listStarts.size());
        if (nIndex > 0 && (nIndex + 1) * nLineHeight > rcText.height()) {
            nLeftOver = line.textStart();
            break;
        }
        listStarts.append(line.textStart());
        listLengths.append(line.textLength());
    }
    layout.endLayout();

    painter.save();
    painter.setClipRect(rcText, Qt::IntersectClip);
    painter.setFont(font);
    painter.setPen(crText);
    const int nLines = static_cast<int>(listStarts.size());
    for (int i = 0; i < nLines; ++i) {
        const bool bLastWithMore = nLeftOver >= 0 && i == nLines - 1;
        const QString strLine = bLastWithMore
            ? ElidedLastLine(fm, strLayout, listStarts.at(i), nWidth)
            : WithoutTrailingBlanks(strLayout.mid(listStarts.at(i), listLengths.at(i)));
        const int nLineWidth = fm.horizontalAdvance(strLine);
        int x = rcText.left();
        if (nAlign == kAlignCenter)
            x += (nWidth - nLineWidth) / 2;
        else if (nAlign == kAlignRight)
            x += nWidth - nLineWidth;
        const int y = rcText.top() + i * nLineHeight;
        // Opaque output: the text's own extent gets the background first.
        painter.fillRect(QRect(x, y, nLineWidth, nLineHeight), crBack);
        painter.drawText(QPoint(x, y + fm.ascent()), strLine);
    }
    painter.restore();
    return nLines;
}

CBannerWnd::CBannerWnd()
    : m_cxIcon(GetSystemMetrics(SM_CXICON))
    , m_cyIcon(GetSystemMetrics(SM_CYICON))
    , m_cxEdge(GetSystemMetrics(SM_CXEDGE))
    , m_crBack(palette().color(QPalette::Base))
    , m_crText(palette().color(QPalette::Text))
{
    // Every pixel is painted by PaintBanner, so nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    // The banner takes no keys and shows no focus; in the tab chain the focus
    // would seem to vanish for one press of Tab.
    setFocusPolicy(Qt::NoFocus);
}

CBannerWnd::~CBannerWnd() = default;

void CBannerWnd::Repaint()
{
    if (m_bHasWindow)
        update();
}

void CBannerWnd::SetTitle(const QString& strTitle)
{
    m_strTitle = strTitle;
    // The texts are painted, not labels: assistive technology reads them as
    // the banner's name and description.
    setAccessibleName(strTitle);
    Repaint();
}

void CBannerWnd::SetSubtitle(const QString& strSubtitle)
{
    m_strSubtitle = strSubtitle;
    setAccessibleDescription(strSubtitle);
    Repaint();
}

void CBannerWnd::SetBannerIcon(const QIcon& icon)
{
    m_iconBanner = icon;
    Repaint();
}

void CBannerWnd::SetHeight(int nHeight)
{
    const int nIconRule = m_cyIcon + 2 * m_nMargin + m_nBorder;
    const int nTextRule = m_nSubtitleHeight + 2 * m_nMargin + 2 + m_nTitleHeight + m_nBorder;
    m_nHeight = std::max({nHeight, nIconRule, nTextRule});
    Repaint();
}

void CBannerWnd::ScaleFontHeights(double dScale)
{
    dScale = std::max(1.0, dScale);
    m_nTitleHeight = static_cast<int>(std::lround(kTitleHeight * dScale));
    m_nSubtitleHeight = static_cast<int>(std::lround(kSubtitleHeight * dScale));
    Repaint();
}

void CBannerWnd::CreateBanner(QWidget* pParent)
{
    if (pParent == nullptr || m_bHasWindow)
        return;
    SetHeight(m_nHeight);

    // The whole window, frame and caption included, gives the banner's width,
    // which puts its right frame line outside the client area. A window whose
    // frame is not known yet (one not yet mapped reports none) still gets a
    // banner that reaches past its right edge.
    const int nWindowWidth = std::max(pParent->frameGeometry().width(), pParent->width() + 2);
    GrowWindowHeight(pParent, m_nHeight);

    setParent(pParent);
    setGeometry(-1, -1, nWindowWidth, m_nHeight);
    m_bHasWindow = TRUE;
    show();
}

void CBannerWnd::MoveSiblingsDown(QWidget* pParent)
{
    if (pParent == nullptr || !m_bHasWindow || parentWidget() != pParent)
        return;
    const QList<QWidget*> listChildren = pParent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* pChild : listChildren) {
        // Windows owned by the parent (menus, message boxes) are no controls.
        if (pChild == this || pChild->isWindow())
            continue;
        // The position relative to the banner, whose origin is (-1, -1) of
        // the parent, is used as the new position in the parent: each control
        // lands one pixel right of and m_nHeight + 1 pixels below where it was.
        const QPoint ptInBanner = mapFromParent(pChild->pos());
        pChild->move(ptInBanner.x(), ptInBanner.y() + m_nHeight);
    }
}

void CBannerWnd::CreateBannerFont(QFont& font, int nWeight, int nHeight)
{
    font = QFont(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif, QFont::PreferQuality);
    font.setFixedPitch(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setWeight(nWeight <= 0 ? QFont::Normal : static_cast<QFont::Weight>(std::min(nWeight, 1000)));

    const int nCell = std::max(1, nHeight);
    int nPixels = nCell;
    for (; nPixels > 1; --nPixels) {
        font.setPixelSize(nPixels);
        if (QFontMetrics(font).height() <= nCell)
            break;
    }
    font.setPixelSize(nPixels);
}

void CBannerWnd::UseMadeFonts()
{
    // Finding the pixel size measures the font once per size tried, far more
    // than a paint should cost; the heights are public, so they are compared
    // here rather than watched in setters.
    if (m_nMadeSubtitleHeight != m_nSubtitleHeight) {
        CreateBannerFont(m_fontMadeSubtitle, QFont::Normal, m_nSubtitleHeight);
        m_nMadeSubtitleHeight = m_nSubtitleHeight;
    }
    if (m_nMadeTitleHeight != m_nTitleHeight) {
        CreateBannerFont(m_fontMadeTitle, QFont::Bold, m_nTitleHeight);
        m_nMadeTitleHeight = m_nTitleHeight;
    }
    m_fontSubtitle = m_fontMadeSubtitle;
    m_fontTitle = m_fontMadeTitle;
}

void CBannerWnd::PaintBanner(QPainter& painter, const QRect& rcClient, const QPalette& palPaint)
{
    if (!m_bCustomFonts)
        UseMadeFonts();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);

    const int x = rcClient.left();
    const int y = rcClient.top();
    const int cx = rcClient.width();
    const int cy = rcClient.height();

    // The bottom strip shows what lies behind the banner in the dialog,
    // between the frame's side lines.
    const int nStrip = std::clamp(m_cxEdge, 0, cy);
    painter.fillRect(QRect(x, y + cy - nStrip, cx, nStrip), palPaint.color(QPalette::Window));

    // Raised: light on top and left, dark on right and bottom.
    Draw3dRect(painter, rcClient, palPaint.color(QPalette::Light), palPaint.color(QPalette::Dark));

    painter.fillRect(QRect(x, y, cx, cy - nStrip), m_crBack);

    if (!m_iconBanner.isNull())
        m_iconBanner.paint(&painter, QRect(m_nMargin, m_nMargin, m_cxIcon, m_cyIcon));

    int nLeft = x + m_nTitleIndent;
    if (!m_iconBanner.isNull() || m_bIconColumn)
        nLeft += m_nMargin + m_cxIcon;
    const int nTop = y + m_nMargin;
    int nRight = x + cx - m_nBorder - m_nMargin;
    if (m_nAlign == kAlignCenter)
        nRight -= nLeft - x;
    const int nTitleBottom = nTop + m_nTitleHeight;
    DrawBannerText(painter, EdgeRect(nLeft, nTop, nRight, nTitleBottom), m_strTitle, m_fontTitle, m_nAlign,
                   m_crText, m_crBack);

    if (m_nAlign == kAlignLeft)
        nLeft += m_nSubtitleIndent;
    else if (m_nAlign == kAlignRight)
        nRight -= m_nSubtitleIndent;
    DrawBannerText(painter, EdgeRect(nLeft, nTitleBottom, nRight, y + cy), m_strSubtitle, m_fontSubtitle,
                   m_nAlign, m_crText, m_crBack);

    painter.restore();
}

void CBannerWnd::paintEvent(QPaintEvent* /*pEvent*/)
{
    QPainter painter(this);
    PaintBanner(painter, rect(), palette());
}

void CBannerWnd::contextMenuEvent(QContextMenuEvent* pEvent)
{
    emit contextMenuRequested(pEvent->globalPos());
    pEvent->accept();
}
