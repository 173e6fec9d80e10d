#include "ui/MsgOutPut.h"

#include "platform/debug_output.h"
#include "ui/DiagnosticLinks.h"
#include "ui/EditorLauncher.h"
#include "ui/MsgOutPutAccessible.h"
#include "ui/OutputFindBar.h"
#include "ui/OutputSpool.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace {

// The edit control's margins around its text.
constexpr int kMarginX = 2;
constexpr int kMarginY = 1;
// At most this often the pane paints while output keeps coming.
constexpr int kFrameMs = 16;
// A last line longer than this is measured exactly only once output rests
// this long.
constexpr int kLongRow = 8192;
constexpr int kSettleMs = 100;
// Text pieces drawn at once; short enough that rounding in the text engine
// never moves a character visibly away from where it is measured.
constexpr int kMaxPiece = 64;
// The style id the marker line is painted in.
constexpr std::uint16_t kMarkerStyle = 0xFFFF;

// The 16 colours of the SGR codes for text on the pane's own background, one
// set for light and one for dark panes, so every colour stays readable
// ("white" text is a dark grey on a white pane). Text on a background the
// program chose itself takes the dark set, the colours such programs expect.
const QRgb kLightColours[16] = {
    0x000000, 0xB21818, 0x18801C, 0x8A6500, 0x1F4FD0, 0x9E1FA6, 0x0E7C86, 0x6B6B6B,
    0x505050, 0xD42C2C, 0x2A9A2E, 0x9C7A00, 0x3F6BFF, 0xBE38C4, 0x128F9A, 0x404040,
};
const QRgb kDarkColours[16] = {
    0x767676, 0xF0524F, 0x5CC85C, 0xE5C07B, 0x6C9EF8, 0xD670D6, 0x4EC9D6, 0xD0D0D0,
    0x8A8A8A, 0xFF6E67, 0x7EE787, 0xF0D58C, 0x8CB4FF, 0xE58EE5, 0x6EE6F0, 0xFFFFFF,
};

QColor Blend(const QColor& a, const QColor& b, qreal t)
{
    return QColor::fromRgbF(a.redF() * (1 - t) + b.redF() * t, a.greenF() * (1 - t) + b.greenF() * t,
                            a.blueF() * (1 - t) + b.blueF() * t);
}

bool IsWordCharacter(QChar ch)
{
    return ch.isLetterOrNumber() || ch == QLatin1Char('_');
}

} // namespace

// ---------------------------------------------------------------------------

struct CMsgOutPut::CLINKCACHE
{
    std::uint64_t nRevision = 0;
    std::unordered_map<std::int64_t, std::vector<CDIAGNOSTICLINK>> mapLines;
    std::vector<CDIAGNOSTICLINK> vecScratch;
    std::vector<COutputStore::CSpan> vecSpans; // scratch for walking rows
};

float CMsgOutPut::CADVANCES::Width(char16_t ch)
{
    if (vecWidth.empty())
        vecWidth.assign(65536, -1.0f);
    float& w = vecWidth[ch];
    if (w < 0)
        w = static_cast<float>(QFontMetricsF(font).horizontalAdvance(QChar(ch)));
    return w;
}

CMsgOutPut::CMsgOutPut(QWidget* pParent)
    : QAbstractScrollArea(pParent)
    , m_pLinks(std::make_unique<CLINKCACHE>())
{
    InstallOutputAccessibility();

    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The scroll bars are part of the pane: a right click on them reaches
    // the pane's own handler instead of opening a scrolling menu.
    verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    verticalScrollBar()->setSingleStep(1);

    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &CMsgOutPut::OnFrame);
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(kSettleMs);
    connect(&m_settleTimer, &QTimer::timeout, this, [this] { UpdateHorizontalRange(); });

    m_store.SetLimit(kDefaultLimitText);
    m_store.SetEvictedSink([this](const QString& strText) {
        if (!m_pSpool)
            m_pSpool = std::make_unique<COutputSpool>();
        m_pSpool->Write(strText);
        if (m_pAccessibleEvicted)
            *m_pAccessibleEvicted += strText;
    });
    m_pFindBar = new COutputFindBar(this);
    ResetMetrics();
    m_caret = m_anchor = CPOS { 0, 0 };
}

CMsgOutPut::~CMsgOutPut() = default;

void CMsgOutPut::ResetMetrics()
{
    QFont base = font();
    base.setKerning(false);
    for (int i = 0; i < 4; ++i) {
        QFont f = base;
        f.setBold(i & 1);
        f.setItalic(i & 2);
        m_advances[i].font = f;
        m_advances[i].vecWidth.clear();
    }
    const QFontMetrics fm(base);
    m_nRowHeight = std::max(1, fm.lineSpacing());
    m_nAscent = fm.ascent();
    m_dTabWidth = std::max<qreal>(1, 8 * QFontMetricsF(base).averageCharWidth());
    m_dMaxWidth = 0;
}

// ---------------------------------------------------------------------------
// The text

void CMsgOutPut::SetLimitText(int nMax)
{
    // The build sequence sets the limit before every step, in the
    // directory the step runs in.
    NoteBaseDirectory();
    const std::int64_t nFirst = m_store.FirstLine();
    const bool bMarker = m_store.HasMarker();
    m_store.SetLimit(nMax);
    if (nFirst != m_store.FirstLine() || bMarker != m_store.HasMarker())
        AfterTextChange(verticalScrollBar()->value() >= verticalScrollBar()->maximum(), false, nFirst, bMarker);
}

void CMsgOutPut::AppendText(const QString& strText)
{
    AppendText(strText, kOutputStep);
}

void CMsgOutPut::AppendText(const QString& strText, EOutputStyle eStyle)
{
    if (strText.isEmpty())
        return;
    if (m_vecBaseDirs.empty())
        NoteBaseDirectory();
    const bool bFollow = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    const int nEnd = m_store.Length();
    const bool bCaretAtEnd = CaretPosition() == nEnd && SelectionAnchor() == nEnd;
    const std::int64_t nFirst = m_store.FirstLine();
    const bool bMarker = m_store.HasMarker();

    // What a screen reader is told: the line that changed, and the lines
    // that left. Only worked out while one listens.
    const bool bAccessible = QAccessible::isActive();
    QString strEvicted;
    int nOldLastOffset = 0;
    QString strOldLast;
    QString strOldMarker;
    if (bAccessible) {
        m_pAccessibleEvicted = &strEvicted;
        nOldLastOffset = m_store.OffsetOfRow(m_store.RowCount() - 1, 0);
        strOldLast = m_store.TextRange(nOldLastOffset, nEnd);
        strOldMarker = bMarker ? m_store.MarkerText() + QLatin1Char('\n') : QString();
    }

    m_bInAppend = true;
    m_store.Append(strText, eStyle == kOutputTool);
    AfterTextChange(bFollow, bCaretAtEnd, nFirst, bMarker);
    m_bInAppend = false;

    if (bAccessible) {
        m_pAccessibleEvicted = nullptr;
        int nLastOffset = nOldLastOffset;
        if (!strEvicted.isEmpty() || !strOldMarker.isEmpty() != m_store.HasMarker()) {
            const QString strNewMarker = m_store.HasMarker() ? m_store.MarkerText() + QLatin1Char('\n') : QString();
            if (strEvicted.size() > nOldLastOffset - strOldMarker.size()) {
                // The changed line itself was cut: the whole text is new.
                QAccessibleTextRemoveEvent removed(this, 0, strOldMarker + strEvicted + strOldLast);
                QAccessible::updateAccessibility(&removed);
                nLastOffset = 0;
                strOldLast.clear();
            } else {
                if (!strOldMarker.isEmpty() || !strEvicted.isEmpty()) {
                    QAccessibleTextRemoveEvent removed(this, 0, strOldMarker + strEvicted);
                    QAccessible::updateAccessibility(&removed);
                }
                if (!strNewMarker.isEmpty()) {
                    QAccessibleTextInsertEvent inserted(this, 0, strNewMarker);
                    QAccessible::updateAccessibility(&inserted);
                }
                nLastOffset = nOldLastOffset - static_cast<int>(strOldMarker.size() + strEvicted.size()) + static_cast<int>(strNewMarker.size());
            }
        }
        if (!strOldLast.isEmpty()) {
            QAccessibleTextRemoveEvent removed(this, nLastOffset, strOldLast);
            QAccessible::updateAccessibility(&removed);
        }
        const QString strNew = m_store.TextRange(nLastOffset, m_store.Length());
        if (!strNew.isEmpty()) {
            QAccessibleTextInsertEvent inserted(this, nLastOffset, strNew);
            QAccessible::updateAccessibility(&inserted);
        }
    }
}

void CMsgOutPut::AppendNote(const QString& strLine)
{
    const bool bLineStart = m_store.RowText(m_store.RowCount() - 1).isEmpty();
    AppendText((bLineStart ? QString() : QStringLiteral("\n")) + strLine + QLatin1Char('\n'), kOutputTool);
}

void CMsgOutPut::clear()
{
    const QString strOld = QAccessible::isActive() ? m_store.Text() : QString();
    m_store.Clear();
    if (m_pSpool)
        m_pSpool->Reset();
    m_caret = m_anchor = CPOS { 0, 0 };
    m_dPreferredX = -1;
    m_dMaxWidth = 0;
    m_nLastRowLine = -2;
    m_pLinks->mapLines.clear();
    m_vecBaseDirs.clear();
    UpdateVerticalRange();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateHorizontalRange();
    viewport()->update();
    if (!strOld.isEmpty()) {
        QAccessibleTextRemoveEvent removed(this, 0, strOld);
        QAccessible::updateAccessibility(&removed);
    }
    emit TextChanged();
}

void CMsgOutPut::AfterTextChange(bool bFollow, bool bCaretAtEnd, std::int64_t nOldFirst, bool bOldMarker)
{
    // Lines that left take their rows with them; a reader scrolled up keeps
    // the same text in view.
    const int nRowsGone = static_cast<int>(std::min<std::int64_t>(m_store.FirstLine() - nOldFirst, INT_MAX))
        - (m_store.HasMarker() && !bOldMarker ? 1 : 0);
    m_caret = ClampPos(m_caret);
    m_anchor = ClampPos(m_anchor);
    if (bCaretAtEnd) {
        m_caret = PosOfOffset(m_store.Length());
        m_anchor = m_caret;
    }
    if (m_pLinks->mapLines.size() > 20000) {
        for (auto it = m_pLinks->mapLines.begin(); it != m_pLinks->mapLines.end();)
            it = it->first < m_store.FirstLine() ? m_pLinks->mapLines.erase(it) : std::next(it);
    }
    if (isVisible() && !m_bScrollBarsHeld)
        HoldScrollBarUpdates(true);
    QScrollBar* pBar = verticalScrollBar();
    const int nTop = pBar->value();
    UpdateVerticalRange();
    if (bFollow)
        pBar->setValue(pBar->maximum());
    else if (nRowsGone != 0)
        pBar->setValue(std::max(0, nTop - nRowsGone));
    ScheduleFrame();
    emit TextChanged();
}

// ---------------------------------------------------------------------------
// Frames: the pane repaints at most once per frame while text keeps coming.

void CMsgOutPut::ScheduleFrame()
{
    if (m_frameTimer.isActive())
        return;
    const qint64 nSince = m_lastFrame.isValid() ? m_lastFrame.elapsed() : kFrameMs;
    m_frameTimer.start(static_cast<int>(std::max<qint64>(0, kFrameMs - nSince)));
}

void CMsgOutPut::OnFrame()
{
    m_lastFrame.start();
    UpdateHorizontalRange(true);
    if (m_bScrollBarsHeld)
        HoldScrollBarUpdates(false);
    viewport()->update();
}

void CMsgOutPut::HoldScrollBarUpdates(bool bHold)
{
    m_bScrollBarsHeld = bHold;
    verticalScrollBar()->setUpdatesEnabled(!bHold);
    horizontalScrollBar()->setUpdatesEnabled(!bHold);
}

int CMsgOutPut::VisibleRows() const
{
    return std::max(1, (viewport()->height() - kMarginY) / m_nRowHeight);
}

void CMsgOutPut::UpdateVerticalRange()
{
    QScrollBar* pBar = verticalScrollBar();
    const int nVisible = VisibleRows();
    pBar->setRange(0, std::max(0, m_store.RowCount() - nVisible));
    pBar->setPageStep(nVisible);
}

qreal CMsgOutPut::LastRowWidth(bool bFrame)
{
    // A long last line (a progress bar or a minified file without a line
    // break) costs a walk over all of it to measure. While output keeps
    // coming, frames take its last width as long as its length stays
    // within a sixty-fourth of it, and measure it exactly once the output
    // has rested.
    const int nRow = m_store.RowCount() - 1;
    const std::int64_t nLine = m_store.LineOfRow(nRow);
    const int nLength = static_cast<int>(m_store.RowText(nRow).size());
    if (bFrame && nLength > kLongRow && nLine == m_nLastRowLine && std::abs(nLength - m_nLastRowLength) < nLength / 64) {
        m_settleTimer.start();
        return m_dLastRowWidth;
    }
    m_nLastRowLine = nLine;
    m_nLastRowLength = nLength;
    m_dLastRowWidth = RowWidth(nRow);
    return m_dLastRowWidth;
}

void CMsgOutPut::UpdateHorizontalRange(bool bFrame)
{
    // The range grows to the widest line the pane has shown: the rows in
    // view (the last one may still grow or be overwritten), the marker and
    // the last line. Lines that came and left unseen during a flood are
    // never measured, which would cost as much as reading them.
    const int nTop = verticalScrollBar()->value();
    const int nRows = m_store.RowCount();
    for (int nRow = nTop; nRow < std::min(nRows - 1, nTop + VisibleRows() + 1); ++nRow)
        m_dMaxWidth = std::max(m_dMaxWidth, RowWidth(nRow));
    qreal dWidth = std::max(m_dMaxWidth, LastRowWidth(bFrame));
    if (m_store.HasMarker())
        dWidth = std::max(dWidth, RowWidth(0));
    QScrollBar* pBar = horizontalScrollBar();
    const int nView = viewport()->width();
    pBar->setRange(0, std::max(0, static_cast<int>(std::ceil(dWidth)) + 2 * kMarginX + 1 - nView));
    pBar->setPageStep(std::max(1, nView));
    pBar->setSingleStep(std::max(1, static_cast<int>(m_dTabWidth / 4)));
}

void CMsgOutPut::scrollContentsBy(int, int dy)
{
    // Rows that come into view may be wider than any shown so far.
    if (dy != 0 && !m_bInAppend)
        UpdateHorizontalRange();
    // During an append the frame repaints; a scroll of the user's repaints now.
    if (!m_bInAppend)
        viewport()->update();
}

void CMsgOutPut::resizeEvent(QResizeEvent* pEvent)
{
    QAbstractScrollArea::resizeEvent(pEvent);
    LayoutFindBar();
    const bool bFollow = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    UpdateVerticalRange();
    if (bFollow)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    UpdateHorizontalRange();
}

void CMsgOutPut::LayoutFindBar()
{
    if (!m_pFindBar)
        return;
    if (m_pFindBar->isHidden()) {
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    const int nHeight = m_pFindBar->sizeHint().height();
    setViewportMargins(0, 0, 0, nHeight);
    const QRect rcView = viewport()->geometry();
    m_pFindBar->setGeometry(rcView.left(), rcView.bottom() + 1, rcView.width(), nHeight);
    m_pFindBar->raise();
}

void CMsgOutPut::changeEvent(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::FontChange) {
        ResetMetrics();
        UpdateVerticalRange();
        UpdateHorizontalRange();
    }
    if (pEvent->type() == QEvent::FontChange || pEvent->type() == QEvent::PaletteChange)
        viewport()->update();
    QAbstractScrollArea::changeEvent(pEvent);
}

// ---------------------------------------------------------------------------
// Positions

CMsgOutPut::CPOS CMsgOutPut::ClampPos(CPOS pos) const
{
    if (pos.nLine >= 0 && pos.nLine < m_store.FirstLine())
        return m_store.HasMarker() ? CPOS { -1, 0 } : CPOS { m_store.FirstLine(), 0 };
    if (pos.nLine < 0 && !m_store.HasMarker())
        return CPOS { m_store.FirstLine(), 0 };
    if (pos.nLine >= m_store.EndLine())
        pos.nLine = m_store.EndLine() - 1;
    const int nLength = static_cast<int>(m_store.RowText(RowOf(pos)).size());
    pos.nColumn = std::clamp(pos.nColumn, 0, nLength);
    return pos;
}

int CMsgOutPut::RowOf(const CPOS& pos) const
{
    return pos.nLine < 0 ? 0 : m_store.RowOfLine(pos.nLine);
}

CMsgOutPut::CPOS CMsgOutPut::PosOfRow(int nRow, int nColumn) const
{
    return CPOS { m_store.LineOfRow(nRow), nColumn };
}

CMsgOutPut::CPOS CMsgOutPut::PosOfOffset(int nOffset) const
{
    int nRow = 0, nColumn = 0;
    m_store.RowOfOffset(std::clamp(nOffset, 0, m_store.Length()), nRow, nColumn);
    return PosOfRow(nRow, nColumn);
}

int CMsgOutPut::OffsetOf(const CPOS& pos) const
{
    const CPOS p = ClampPos(pos);
    return m_store.OffsetOfRow(RowOf(p), p.nColumn);
}

int CMsgOutPut::CaretPosition() const
{
    return OffsetOf(m_caret);
}

int CMsgOutPut::SelectionAnchor() const
{
    return OffsetOf(m_anchor);
}

void CMsgOutPut::SetSelection(int nAnchor, int nPosition)
{
    m_anchor = PosOfOffset(nAnchor);
    m_caret = PosOfOffset(nPosition);
    m_dPreferredX = -1;
    UpdateCaret();
}

QString CMsgOutPut::SelectedText() const
{
    const int nAnchor = SelectionAnchor();
    const int nCaret = CaretPosition();
    return m_store.TextRange(std::min(nAnchor, nCaret), std::max(nAnchor, nCaret));
}

// ---------------------------------------------------------------------------
// Measuring

CMsgOutPut::CADVANCES& CMsgOutPut::Advances(const CTextStyle& style)
{
    const bool bBold = style.Has(CTextStyle::kBold) || style.Has(CTextStyle::kTool);
    return m_advances[(bBold ? 1 : 0) | (style.Has(CTextStyle::kItalic) ? 2 : 0)];
}

template <typename F>
qreal CMsgOutPut::WalkRow(int nRow, F&& f)
{
    const QStringView text = m_store.RowText(nRow);
    const std::int64_t nLine = m_store.LineOfRow(nRow);
    std::vector<COutputStore::CSpan>& spans = m_pLinks->vecSpans;
    if (nLine < 0)
        spans.assign(1, COutputStore::CSpan { 0, static_cast<int>(text.size()), kMarkerStyle });
    else
        m_store.LineSpans(nLine, spans);
    if (spans.empty())
        spans.push_back(COutputStore::CSpan { 0, static_cast<int>(text.size()), 0 });
    CTextStyle marker;
    marker.m_nFlags = CTextStyle::kItalic;
    const int nLength = static_cast<int>(text.size());
    size_t s = 0;
    std::uint16_t nStyle = spans[0].nStyle;
    CADVANCES* pAdvances = &Advances(nStyle == kMarkerStyle ? marker : m_store.Style(nStyle));
    qreal x = 0;
    for (int i = 0; i < nLength; ++i) {
        if (i >= spans[s].nTo && s + 1 < spans.size()) {
            while (s + 1 < spans.size() && i >= spans[s].nTo)
                ++s;
            nStyle = spans[s].nStyle;
            pAdvances = &Advances(nStyle == kMarkerStyle ? marker : m_store.Style(nStyle));
        }
        const char16_t ch = text[i].unicode();
        qreal w;
        if (ch == u'\t') {
            w = (std::floor(x / m_dTabWidth) + 1) * m_dTabWidth - x;
        } else if (QChar::isHighSurrogate(ch) && i + 1 < nLength && text[i + 1].isLowSurrogate()) {
            w = QFontMetricsF(pAdvances->font).horizontalAdvance(text.mid(i, 2).toString());
        } else if (QChar::isLowSurrogate(ch) && i > 0 && text[i - 1].isHighSurrogate()) {
            w = 0;
        } else {
            w = pAdvances->Width(ch);
        }
        if (!f(i, x, w, nStyle))
            return x;
        x += w;
    }
    return x;
}

qreal CMsgOutPut::RowWidth(int nRow)
{
    return WalkRow(nRow, [](int, qreal, qreal, std::uint16_t) { return true; });
}

qreal CMsgOutPut::XOfColumn(int nRow, int nColumn)
{
    return WalkRow(nRow, [nColumn](int i, qreal, qreal, std::uint16_t) { return i < nColumn; });
}

int CMsgOutPut::ColumnAtX(int nRow, qreal x)
{
    int nColumn = -1;
    WalkRow(nRow, [&](int i, qreal xChar, qreal w, std::uint16_t) {
        if (x < xChar + w / 2) {
            nColumn = i;
            return false;
        }
        return true;
    });
    if (nColumn < 0)
        nColumn = static_cast<int>(m_store.RowText(nRow).size());
    // Never between the halves of a surrogate pair.
    const QStringView text = m_store.RowText(nRow);
    if (nColumn > 0 && nColumn < text.size() && text[nColumn].isLowSurrogate())
        --nColumn;
    return nColumn;
}

CMsgOutPut::CPOS CMsgOutPut::PosAtPoint(const QPoint& point)
{
    const int nRow = std::clamp(verticalScrollBar()->value() + (point.y() - kMarginY) / m_nRowHeight, 0,
                                m_store.RowCount() - 1);
    const qreal x = point.x() - kMarginX + horizontalScrollBar()->value();
    return PosOfRow(nRow, ColumnAtX(nRow, x));
}

QRect CMsgOutPut::CharacterRect(int nOffset) const
{
    CMsgOutPut* pSelf = const_cast<CMsgOutPut*>(this);
    const CPOS pos = PosOfOffset(nOffset);
    const int nRow = RowOf(pos);
    qreal xFrom = 0, xTo = 0;
    pSelf->WalkRow(nRow, [&](int i, qreal x, qreal w, std::uint16_t) {
        xFrom = x;
        xTo = x + w;
        return i < pos.nColumn;
    });
    if (pos.nColumn >= m_store.RowText(nRow).size()) {
        xFrom = xTo;
        xTo = xFrom + 1;
    }
    const int nX = kMarginX - horizontalScrollBar()->value();
    const int nY = kMarginY + (nRow - verticalScrollBar()->value()) * m_nRowHeight;
    return QRect(QPoint(nX + static_cast<int>(std::floor(xFrom)), nY),
                 QSize(std::max(1, static_cast<int>(std::ceil(xTo - xFrom))), m_nRowHeight));
}

int CMsgOutPut::OffsetAt(const QPoint& point) const
{
    return OffsetOf(const_cast<CMsgOutPut*>(this)->PosAtPoint(point));
}

void CMsgOutPut::EnsureVisible(int nOffset)
{
    const CPOS pos = PosOfOffset(nOffset);
    const int nRow = RowOf(pos);
    QScrollBar* pBar = verticalScrollBar();
    UpdateVerticalRange();
    const int nVisible = VisibleRows();
    if (nRow < pBar->value())
        pBar->setValue(nRow);
    else if (nRow >= pBar->value() + nVisible)
        pBar->setValue(nRow - nVisible + 1);
    UpdateHorizontalRange();
    QScrollBar* pH = horizontalScrollBar();
    const int x = static_cast<int>(XOfColumn(nRow, pos.nColumn));
    const int nWidth = viewport()->width() - 2 * kMarginX;
    if (x < pH->value())
        pH->setValue(std::max(0, x - nWidth / 4));
    else if (x > pH->value() + nWidth - 2)
        pH->setValue(x - nWidth * 3 / 4);
    viewport()->update();
}

void CMsgOutPut::EnsureCaretVisible()
{
    EnsureVisible(CaretPosition());
}

// ---------------------------------------------------------------------------
// Painting

QColor CMsgOutPut::ResolveColour(std::uint32_t nColour, bool bForeground, bool bOwnBackground) const
{
    const QPalette& pal = palette();
    if (nColour == CTextStyle::kDefault)
        return pal.color(bForeground ? QPalette::Text : QPalette::Base);
    if (nColour & CTextStyle::kRgb)
        return QColor(static_cast<QRgb>(nColour & 0xFFFFFF));
    const int n = static_cast<int>(nColour & 0xFF);
    if (n < 16) {
        const bool bDark = bOwnBackground || pal.color(QPalette::Base).lightness() < 128;
        return QColor((bDark ? kDarkColours : kLightColours)[n]);
    }
    if (n < 232) {
        static const int kLevels[6] = { 0, 95, 135, 175, 215, 255 };
        const int c = n - 16;
        return QColor(kLevels[c / 36], kLevels[(c / 6) % 6], kLevels[c % 6]);
    }
    const int nGrey = 8 + 10 * (n - 232);
    return QColor(nGrey, nGrey, nGrey);
}

void CMsgOutPut::paintEvent(QPaintEvent* pEvent)
{
    QPainter painter(viewport());
    const QRect rcUpdate = pEvent->rect();
    painter.fillRect(rcUpdate, palette().color(QPalette::Base));
    const int nTop = verticalScrollBar()->value();
    const int nRows = m_store.RowCount();
    const int nFirst = std::max(nTop, nTop + (rcUpdate.top() - kMarginY) / m_nRowHeight);
    const int nLast = std::min(nRows - 1, nTop + (rcUpdate.bottom() - kMarginY) / m_nRowHeight);
    for (int nRow = nFirst; nRow <= nLast; ++nRow)
        PaintRow(painter, nRow, kMarginY + (nRow - nTop) * m_nRowHeight, rcUpdate);

    if (m_bCaretShown && hasFocus()) {
        const QRect rc = CharacterRect(CaretPosition());
        painter.fillRect(QRect(rc.left(), rc.top(), 1, rc.height()), palette().color(QPalette::Text));
    }
}

void CMsgOutPut::PaintRow(QPainter& painter, int nRow, int nY, const QRect& rcUpdate)
{
    const QStringView text = m_store.RowText(nRow);
    if (text.isEmpty())
        return;
    const QString strRow = text.toString(); // the store may not change while painting, but is read through views
    const int nLength = static_cast<int>(strRow.size());

    // The selected columns of this row.
    const int nAnchor = SelectionAnchor();
    const int nCaret = CaretPosition();
    const int nRowStart = m_store.OffsetOfRow(nRow, 0);
    const int nSelFrom = std::clamp(std::min(nAnchor, nCaret) - nRowStart, 0, nLength);
    const int nSelTo = std::clamp(std::max(nAnchor, nCaret) - nRowStart, 0, nLength);

    // Matches of the find bar.
    std::vector<std::pair<int, int>> vecMatches;
    const QString strNeedle = m_pFindBar->Needle();
    if (!strNeedle.isEmpty()) {
        for (qsizetype i = strRow.indexOf(strNeedle, 0, Qt::CaseInsensitive); i >= 0;
             i = strRow.indexOf(strNeedle, i + strNeedle.size(), Qt::CaseInsensitive))
            vecMatches.emplace_back(static_cast<int>(i), static_cast<int>(i + strNeedle.size()));
    }
    const std::vector<CDIAGNOSTICLINK> vecLinks = LinksOfRow(nRow);

    const qreal dScroll = horizontalScrollBar()->value();
    const qreal dViewRight = dScroll + viewport()->width();
    const qreal dLeft = std::max<qreal>(dScroll, rcUpdate.left() + dScroll - kMarginX) - 1;
    const qreal dRight = std::min<qreal>(dViewRight, rcUpdate.right() + dScroll - kMarginX) + 1;
    const QPalette& pal = palette();
    CTextStyle marker;
    marker.m_nFlags = CTextStyle::kItalic | CTextStyle::kDim;

    struct PIECE
    {
        int nFrom = -1;
        int nTo = 0;
        qreal x = 0;
        qreal xEnd = 0;
        std::uint16_t nStyle = 0;
        int nFlags = 0; // 1 selected, 2 match, 4 link, 8 tab
    } piece;

    auto flags = [&](int i) {
        int n = 0;
        if (i >= nSelFrom && i < nSelTo)
            n |= 1;
        for (const auto& m : vecMatches) {
            if (i >= m.first && i < m.second)
                n |= 2;
        }
        for (const CDIAGNOSTICLINK& l : vecLinks) {
            if (i >= l.nFrom && i < l.nTo)
                n |= 4;
        }
        return n;
    };
    auto flush = [&]() {
        if (piece.nFrom < 0)
            return;
        const CTextStyle& style = piece.nStyle == kMarkerStyle ? marker : m_store.Style(piece.nStyle);
        bool bFill = style.m_nBackground != CTextStyle::kDefault;
        const bool bOwn = bFill || style.Has(CTextStyle::kInverse);
        QColor fg = ResolveColour(style.m_nForeground, true, bOwn);
        QColor bg = ResolveColour(style.m_nBackground, false, bOwn);
        if (style.Has(CTextStyle::kInverse)) {
            std::swap(fg, bg);
            bFill = true;
        }
        if (style.Has(CTextStyle::kDim))
            fg = Blend(fg, bg, 0.45);
        if (piece.nFlags & 2) {
            bg = QColor(0xFF, 0xD8, 0x40);
            fg = Qt::black;
            bFill = true;
        }
        if (piece.nFlags & 1) {
            bg = pal.color(QPalette::Highlight);
            fg = pal.color(QPalette::HighlightedText);
            bFill = true;
        }
        const qreal x0 = kMarginX - dScroll;
        if (bFill)
            painter.fillRect(QRectF(x0 + piece.x, nY, piece.xEnd - piece.x, m_nRowHeight), bg);
        if (!(piece.nFlags & 8)) {
            QFont f = Advances(style).font;
            if (style.Has(CTextStyle::kUnderline) || (piece.nFlags & 4))
                f.setUnderline(true);
            painter.setFont(f);
            painter.setPen(fg);
            painter.drawText(QPointF(x0 + piece.x, nY + m_nAscent), strRow.mid(piece.nFrom, piece.nTo - piece.nFrom));
        }
        piece.nFrom = -1;
    };

    WalkRow(nRow, [&](int i, qreal x, qreal w, std::uint16_t nStyle) {
        if (x + w < dLeft)
            return true;
        if (x > dRight)
            return false;
        const int nFlags = flags(i) | (strRow[i] == QLatin1Char('\t') ? 8 : 0);
        if (piece.nFrom >= 0 && (piece.nStyle != nStyle || piece.nFlags != nFlags || (nFlags & 8)
                                 || i - piece.nFrom >= kMaxPiece))
            flush();
        if (piece.nFrom < 0) {
            piece.nFrom = i;
            piece.x = x;
            piece.nStyle = nStyle;
            piece.nFlags = nFlags;
        }
        piece.nTo = i + 1;
        piece.xEnd = x + w;
        return true;
    });
    flush();
}

void CMsgOutPut::timerEvent(QTimerEvent* pEvent)
{
    if (pEvent->timerId() == m_caretTimer.timerId()) {
        m_bCaretShown = !m_bCaretShown;
        viewport()->update(CharacterRect(CaretPosition()).adjusted(-1, 0, 1, 0));
        return;
    }
    QAbstractScrollArea::timerEvent(pEvent);
}

void CMsgOutPut::RestartCaretBlink()
{
    m_bCaretShown = true;
    const int nFlash = QApplication::cursorFlashTime();
    if (hasFocus() && nFlash > 0)
        m_caretTimer.start(nFlash / 2, this);
    else
        m_caretTimer.stop();
}

void CMsgOutPut::UpdateCaret()
{
    RestartCaretBlink();
    viewport()->update();
}

void CMsgOutPut::focusInEvent(QFocusEvent* pEvent)
{
    QAbstractScrollArea::focusInEvent(pEvent);
    UpdateCaret();
}

void CMsgOutPut::focusOutEvent(QFocusEvent* pEvent)
{
    QAbstractScrollArea::focusOutEvent(pEvent);
    m_caretTimer.stop();
    m_bCaretShown = false;
    viewport()->update();
}

// ---------------------------------------------------------------------------
// Events

bool CMsgOutPut::event(QEvent* pEvent)
{
    // A right click on a scroll bar arrives here (the scroll bars pass it on);
    // the scroll area itself would drop it.
    if (pEvent->type() == QEvent::ContextMenu) {
        contextMenuEvent(static_cast<QContextMenuEvent*>(pEvent));
        return true;
    }
    // Ctrl+F and Ctrl+S belong to the pane even where the dialog would take
    // them as shortcuts.
    if (pEvent->type() == QEvent::ShortcutOverride) {
        auto* pKey = static_cast<QKeyEvent*>(pEvent);
        if (pKey->matches(QKeySequence::Find) || pKey->matches(QKeySequence::Save) || pKey->key() == Qt::Key_F4) {
            pEvent->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(pEvent);
}

void CMsgOutPut::contextMenuEvent(QContextMenuEvent* pEvent)
{
    DebugOutput("\nvoid CMsgOutPut::OnContextMenu(CWnd* pWnd,CPoint pos )");
    pEvent->accept();
}

void CMsgOutPut::MoveCaret(const CPOS& pos, bool bKeepAnchor)
{
    m_caret = ClampPos(pos);
    if (!bKeepAnchor)
        m_anchor = m_caret;
    EnsureCaretVisible();
    UpdateCaret();
}

void CMsgOutPut::MoveHorizontally(int nDelta, bool bKeepAnchor)
{
    const int nLength = m_store.Length();
    int nAt = CaretPosition();
    const QString strNear = m_store.TextRange(std::max(0, nAt - 2), std::min(nLength, nAt + 2));
    const int nNear = nAt - std::max(0, nAt - 2);
    if (nDelta < 0 && nAt > 0) {
        nAt -= (nNear >= 2 && strNear[nNear - 1].isLowSurrogate() && strNear[nNear - 2].isHighSurrogate()) ? 2 : 1;
    } else if (nDelta > 0 && nAt < nLength) {
        nAt += (nNear + 1 < strNear.size() && strNear[nNear].isHighSurrogate() && strNear[nNear + 1].isLowSurrogate()) ? 2 : 1;
    }
    m_dPreferredX = -1;
    MoveCaret(PosOfOffset(nAt), bKeepAnchor);
}

void CMsgOutPut::MoveVertically(int nDelta, bool bKeepAnchor)
{
    const int nRow = RowOf(m_caret);
    if (m_dPreferredX < 0)
        m_dPreferredX = XOfColumn(nRow, m_caret.nColumn);
    const int nTarget = std::clamp(nRow + nDelta, 0, m_store.RowCount() - 1);
    const qreal dX = m_dPreferredX;
    MoveCaret(PosOfRow(nTarget, ColumnAtX(nTarget, dX)), bKeepAnchor);
    m_dPreferredX = dX;
}

bool CMsgOutPut::RemoveSelection()
{
    const int nAnchor = SelectionAnchor();
    const int nCaret = CaretPosition();
    if (nAnchor == nCaret)
        return false;
    const int nFrom = std::min(nAnchor, nCaret);
    const QString strRemoved = m_store.TextRange(nFrom, std::max(nAnchor, nCaret));
    if (!m_store.Remove(nFrom, std::max(nAnchor, nCaret)))
        return true;
    m_caret = m_anchor = PosOfOffset(nFrom);
    if (QAccessible::isActive()) {
        QAccessibleTextRemoveEvent removed(this, nFrom, strRemoved);
        QAccessible::updateAccessibility(&removed);
    }
    return true;
}

void CMsgOutPut::InsertAtCaret(const QString& strText)
{
    const std::int64_t nFirst = m_store.FirstLine();
    const bool bMarker = m_store.HasMarker();
    RemoveSelection();
    const int nAt = CaretPosition();
    if (m_store.Insert(nAt, strText)) {
        m_caret = m_anchor = PosOfOffset(nAt + static_cast<int>(strText.size()));
        if (QAccessible::isActive()) {
            QAccessibleTextInsertEvent inserted(this, nAt, strText);
            QAccessible::updateAccessibility(&inserted);
        }
    }
    m_dPreferredX = -1;
    AfterTextChange(false, false, nFirst, bMarker);
    EnsureCaretVisible();
    UpdateCaret();
}

void CMsgOutPut::Backspace()
{
    if (!RemoveSelection()) {
        const int nAt = CaretPosition();
        if (nAt > 0) {
            const QString strBefore = m_store.TextRange(std::max(0, nAt - 2), nAt);
            const int nCount = strBefore.size() == 2 && strBefore[1].isLowSurrogate() && strBefore[0].isHighSurrogate() ? 2 : 1;
            const QString strRemoved = m_store.TextRange(nAt - nCount, nAt);
            if (m_store.Remove(nAt - nCount, nAt)) {
                m_caret = m_anchor = PosOfOffset(nAt - nCount);
                if (QAccessible::isActive()) {
                    QAccessibleTextRemoveEvent removed(this, nAt - nCount, strRemoved);
                    QAccessible::updateAccessibility(&removed);
                }
            }
        }
    }
    m_dPreferredX = -1;
    AfterTextChange(false, false, m_store.FirstLine(), m_store.HasMarker());
    EnsureCaretVisible();
    UpdateCaret();
}

void CMsgOutPut::CopySelection()
{
    // The text as shown: escape codes never reach the store.
    const QString strText = SelectedText();
    if (!strText.isEmpty())
        QApplication::clipboard()->setText(strText);
}

namespace {

bool IsArrowKey(int nKey)
{
    return nKey == Qt::Key_Left || nKey == Qt::Key_Up || nKey == Qt::Key_Right || nKey == Qt::Key_Down;
}

// Ctrl with one letter and no other modifier but Shift.
bool IsControlLetter(const QKeyEvent* pEvent, int nKey)
{
    const Qt::KeyboardModifiers modifiers = pEvent->modifiers();
    return pEvent->key() == nKey && (modifiers & Qt::ControlModifier) && !(modifiers & (Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

void CMsgOutPut::keyPressEvent(QKeyEvent* pEvent)
{
    const int nKey = pEvent->key();
    const bool bShift = pEvent->modifiers() & Qt::ShiftModifier;
    pEvent->accept();
    if (IsArrowKey(nKey)) {
        if (nKey == Qt::Key_Left || nKey == Qt::Key_Right)
            MoveHorizontally(nKey == Qt::Key_Left ? -1 : 1, bShift);
        else
            MoveVertically(nKey == Qt::Key_Up ? -1 : 1, bShift);
        return;
    }
    if (nKey == Qt::Key_Escape) {
        // Esc belongs to the dialog around the pane.
        pEvent->ignore();
        return;
    }
    if (pEvent->matches(QKeySequence::Find)) {
        OpenFindBar();
        return;
    }
    if (pEvent->matches(QKeySequence::Save)) {
        SaveWithDialog();
        return;
    }
    if (nKey == Qt::Key_F4 && !(pEvent->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        GoToLink(!bShift);
        return;
    }
    // Keys that arrive as characters on the platform this pane imitates:
    // typed text, Backspace, Enter and the clipboard control characters
    // (Ctrl+C, X, V, A). The clipboard keys that are no characters
    // (Shift+Insert, Shift+Delete, Ctrl+Insert) do nothing.
    if (IsControlLetter(pEvent, Qt::Key_C)) {
        CopySelection();
        return;
    }
    if (IsControlLetter(pEvent, Qt::Key_X)) {
        CopySelection();
        if (RemoveSelection())
            AfterTextChange(false, false, m_store.FirstLine(), m_store.HasMarker());
        UpdateCaret();
        return;
    }
    if (IsControlLetter(pEvent, Qt::Key_V)) {
        QString strText = QApplication::clipboard()->text();
        strText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        strText.remove(QLatin1Char('\r'));
        if (!strText.isEmpty())
            InsertAtCaret(strText);
        return;
    }
    if (IsControlLetter(pEvent, Qt::Key_A)) {
        m_anchor = PosOfOffset(0);
        m_caret = PosOfOffset(m_store.Length());
        UpdateCaret();
        return;
    }
    if (nKey == Qt::Key_Backspace) {
        Backspace();
        return;
    }
    if (nKey == Qt::Key_Return || nKey == Qt::Key_Enter) {
        InsertAtCaret(QStringLiteral("\n"));
        return;
    }
    const QString strText = pEvent->text();
    if (!strText.isEmpty() && strText.at(0).isPrint() && !(pEvent->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        InsertAtCaret(strText);
        return;
    }
    // Every other key is consumed without effect.
}

void CMsgOutPut::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    const CPOS pos = PosAtPoint(pEvent->position().toPoint());
    const bool bShift = pEvent->modifiers() & Qt::ShiftModifier;
    m_caret = ClampPos(pos);
    if (!bShift)
        m_anchor = m_caret;
    m_dPreferredX = -1;
    m_bSelecting = true;
    m_bDragged = bShift;
    m_ptPress = pEvent->position().toPoint();
    UpdateCaret();
}

void CMsgOutPut::mouseMoveEvent(QMouseEvent* pEvent)
{
    const QPoint pt = pEvent->position().toPoint();
    if (m_bSelecting && (pEvent->buttons() & Qt::LeftButton)) {
        if ((pt - m_ptPress).manhattanLength() >= QApplication::startDragDistance())
            m_bDragged = true;
        if (m_bDragged) {
            m_caret = ClampPos(PosAtPoint(pt));
            EnsureCaretVisible();
            UpdateCaret();
        }
        return;
    }
    // A link shows the hand a link shows anywhere.
    const CPOS pos = PosAtPoint(pt);
    bool bOnLink = false;
    for (const CDIAGNOSTICLINK& link : LinksOfRow(RowOf(pos))) {
        if (pos.nColumn >= link.nFrom && pos.nColumn < link.nTo)
            bOnLink = true;
    }
    viewport()->setCursor(bOnLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void CMsgOutPut::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton || !m_bSelecting)
        return;
    m_bSelecting = false;
    if (!m_bDragged)
        OpenLinkAt(OffsetAt(pEvent->position().toPoint()));
}

void CMsgOutPut::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton)
        return;
    const CPOS pos = ClampPos(PosAtPoint(pEvent->position().toPoint()));
    const QStringView text = m_store.RowText(RowOf(pos));
    int nFrom = pos.nColumn, nTo = pos.nColumn;
    while (nFrom > 0 && IsWordCharacter(text[nFrom - 1]))
        --nFrom;
    while (nTo < text.size() && IsWordCharacter(text[nTo]))
        ++nTo;
    m_anchor = CPOS { pos.nLine, nFrom };
    m_caret = CPOS { pos.nLine, nTo };
    m_bSelecting = false;
    UpdateCaret();
}

// ---------------------------------------------------------------------------
// Error locations

void CMsgOutPut::NoteBaseDirectory()
{
    // Relative paths in a step's output are relative to the directory the
    // step runs in, which is the current one while it runs.
    const QString strDir = QDir::currentPath();
    if (m_vecBaseDirs.empty() || m_vecBaseDirs.back().second != strDir)
        m_vecBaseDirs.emplace_back(m_store.EndLine() - 1, strDir);
}

QString CMsgOutPut::BaseDirectoryOfLine(std::int64_t nLine) const
{
    QString strDir;
    for (const auto& entry : m_vecBaseDirs) {
        if (entry.first > nLine)
            break;
        strDir = entry.second;
    }
    return strDir.isEmpty() ? QDir::currentPath() : strDir;
}

const std::vector<CDIAGNOSTICLINK>& CMsgOutPut::LinksOfRow(int nRow)
{
    CLINKCACHE& cache = *m_pLinks;
    if (cache.nRevision != m_store.EditRevision()) {
        cache.mapLines.clear();
        cache.nRevision = m_store.EditRevision();
    }
    const std::int64_t nLine = m_store.LineOfRow(nRow);
    cache.vecScratch.clear();
    if (nLine < 0)
        return cache.vecScratch;
    // The last line may still grow; it is looked at anew each time.
    const bool bComplete = nLine < m_store.EndLine() - 1;
    if (bComplete) {
        auto it = cache.mapLines.find(nLine);
        if (it != cache.mapLines.end())
            return it->second;
    }
    CDIAGNOSTICLINK link;
    if (FindDiagnosticLocation(m_store.Line(nLine), link) && ResolveDiagnosticFile(BaseDirectoryOfLine(nLine), link))
        cache.vecScratch.push_back(link);
    if (!bComplete)
        return cache.vecScratch;
    return cache.mapLines[nLine] = cache.vecScratch;
}

bool CMsgOutPut::GoToLink(bool bForward)
{
    const int nRows = m_store.RowCount();
    const CPOS caret = ClampPos(m_caret);
    const CPOS anchor = ClampPos(m_anchor);
    const int nRow = RowOf(caret);
    const int nCaretColumn = caret.nColumn;
    const int nSelStart = std::min(CaretPosition(), SelectionAnchor());
    // The row of the caret first (after or before the caret), then the
    // others in order, wrapping around, then the caret's row again.
    for (int nStep = 0; nStep <= nRows; ++nStep) {
        const int r = ((bForward ? nRow + nStep : nRow - nStep) % nRows + nRows) % nRows;
        const std::vector<CDIAGNOSTICLINK> links = LinksOfRow(r);
        for (const CDIAGNOSTICLINK& link : links) {
            const int nFrom = m_store.OffsetOfRow(r, link.nFrom);
            if (nStep == 0) {
                const int nSelected = caret.nLine == anchor.nLine ? nSelStart : -1;
                if (bForward ? (link.nFrom < nCaretColumn || nFrom == nSelected) : (link.nFrom >= nCaretColumn || nFrom >= nSelStart))
                    continue;
            }
            if (nStep == nRows && (bForward ? link.nFrom >= nCaretColumn : link.nFrom < nCaretColumn))
                continue;
            SetSelection(nFrom, m_store.OffsetOfRow(r, link.nTo));
            EnsureVisible(nFrom);
            return true;
        }
    }
    return false;
}

bool CMsgOutPut::OpenLinkAt(int nOffset)
{
    const CPOS pos = PosOfOffset(nOffset);
    for (const CDIAGNOSTICLINK& link : LinksOfRow(RowOf(pos))) {
        if (pos.nColumn >= link.nFrom && pos.nColumn < link.nTo) {
            const CDIAGNOSTICLINK found = link;
            OpenLink(found);
            return true;
        }
    }
    return false;
}

void CMsgOutPut::OpenLink(const CDIAGNOSTICLINK& link)
{
    QString strError;
    if (!OpenInEditor(link.strFile, link.nLine, link.nColumn, strError))
        AppendNote(strError);
}

// ---------------------------------------------------------------------------
// Find and save

void CMsgOutPut::OpenFindBar()
{
    m_pFindBar->Open();
}

bool CMsgOutPut::SaveOutput(const QString& strPath, QString* pstrError)
{
    QString strError;
    bool bOk = false;
    if (m_pSpool) {
        bOk = m_pSpool->SaveTo(strPath, m_store.HeldText(), strError);
    } else {
        QFile file(strPath);
        const QByteArray bytes = m_store.HeldText().toUtf8();
        bOk = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
        if (!bOk)
            strError = file.errorString();
    }
    if (pstrError)
        *pstrError = strError;
    return bOk;
}

void CMsgOutPut::SaveWithDialog()
{
    QFileDialog dialog(this, QStringLiteral("Save Build Output"), QDir::currentPath());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({ QStringLiteral("Text files (*.txt *.log)"), QStringLiteral("All files (*)") });
    dialog.selectFile(QStringLiteral("build-output.txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString strPath = dialog.selectedFiles().constFirst();
    QString strError;
    if (!SaveOutput(strPath, &strError))
        QMessageBox::warning(this, QStringLiteral("Forgeworks"), QStringLiteral("The output could not be saved to %1:\n%2").arg(strPath, strError));
}
