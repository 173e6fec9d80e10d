/*
 * Shows the build output as a read-only pane with selection, links, search and saving, drawn from
 * a log instead of a text document. Appended text goes to the log alone; the log wakes the index,
 * and the index queues a call to this thread, which takes in the new lines in frames. Between
 * frames the view goes by its own line count, which is at least one, so painting, caret and
 * scrolling agree even when the log is already longer. Positions are a line and a UTF-16 column;
 * one walk over a line's characters serves drawing, hit testing and measuring. A screen reader
 * gets a window of lines as plain text with offsets of its own.
 */
#include "ui/MsgOutPut.h"

#include "log/DiagnosticLinks.h"
#include "platform/debug_output.h"
#include "ui/EditorLauncher.h"
#include "ui/MsgOutPutAccessible.h"
#include "ui/OutputFindBar.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The edit control's margins around its text.
constexpr int kMarginX = 2;
constexpr int kMarginY = 1;
// At most this often the pane paints while output keeps coming.
constexpr int kFrameMs = 16;
// Text pieces drawn at once; short enough that rounding in the text engine
// never moves a character visibly away from where it is measured.
constexpr int kMaxPiece = 64;
// Lines kept drawn; beyond, the cache starts again.
constexpr size_t kMaxCachedLines = 4096;
// Copied at once at most: the clipboard is no place for gigabytes.
constexpr qsizetype kMaxCopy = 64 * 1024 * 1024;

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

// Mixes two colours channel by channel: t of 0 gives a, t of 1 gives b, and alpha is dropped. Dim
// text uses 0.45, so black on white comes out with each channel at 0.45, a mid grey.
QColor Blend(const QColor& a, const QColor& b, qreal t)
{
    return QColor::fromRgbF(a.redF() * (1 - t) + b.redF() * t, a.greenF() * (1 - t) + b.greenF() * t,
                            a.blueF() * (1 - t) + b.blueF() * t);
}

// Looks at one UTF-16 unit, so a character stored as a surrogate pair ends a word.
bool IsWordCharacter(QChar ch)
{
    return ch.isLetterOrNumber() || ch == QLatin1Char('_');
}

} // namespace

// Measures a character once per font and remembers it. The table has an entry for each possible
// char16_t, so the index needs no bounds check; it takes 256 KB per font. Whoever changes the font
// has to clear the table with it, as ResetMetrics does.
float CMsgOutPut::CADVANCES::Width(char16_t ch)
{
    // Filled on first use, so a bold or italic font that no output asks for costs no table. A
    // negative width marks a character not measured yet.
    if (vecWidth.empty())
        vecWidth.assign(65536, -1.0f);
    float& w = vecWidth[ch];
    if (w < 0)
        w = static_cast<float>(QFontMetricsF(font).horizontalAdvance(QChar(ch)));
    return w;
}

// The index is built on the log, and the reader and the search on both, which fixes the order
// here. The find bar comes late, so layout code has to cope with its absence.
CMsgOutPut::CMsgOutPut(QWidget* pParent)
    : QAbstractScrollArea(pParent)
    , m_pIndex(std::make_unique<CLogIndex>(m_log))
{
    InstallOutputAccessibility();
    m_pReader = std::make_unique<CLogReader>(m_log, *m_pIndex);
    m_pSearch = std::make_unique<CLogSearch>(m_log, *m_pIndex);

    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // Moves have to arrive without a pressed button too: mouseMoveEvent turns the pointer into a
    // hand over a link.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // Qt no longer clears the area before a paint, so paintEvent must fill the whole update
    // rectangle itself or old pixels stay.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The scroll bars are part of the pane: a right click on them reaches
    // the pane's own handler instead of opening a scrolling menu.
    verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    // The vertical bar counts lines, not pixels: its value is the index of the top line. The
    // horizontal bar counts pixels.
    verticalScrollBar()->setSingleStep(1);

    // One shot per frame: while the timer is active a frame is still to come, which OnIndexed and
    // IsShownToEnd read from it.
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &CMsgOutPut::OnFrame);

    // The appending threads wake the index; the index tells this thread, at
    // most one call on its way at a time.
    m_log.SetGrowthListener([this] { m_pIndex->Wake(); });
    m_pIndex->SetListener([this] {
        if (!m_bIndexedQueued.exchange(true))
            // By name: the call is made and handed over inside Qt alone,
            // with no object of ours shared between the threads.
            QMetaObject::invokeMethod(this, "OnIndexed", Qt::QueuedConnection);
    });
    // The limit is given again after each Reset, here and in clear().
    m_log.Reset();
    m_log.SetMemoryLimit(m_nLimit);
    m_pFindBar = new COutputFindBar(this);
    // Sets the row height and the tab width, which the scrolling, hit testing and measuring code
    // divides by.
    ResetMetrics();
}

// The listeners capture this and are called from other threads, so they are taken away, and the
// search is stopped, while the members they use still exist.
CMsgOutPut::~CMsgOutPut()
{
    m_pSearch->Stop();
    m_log.SetGrowthListener({});
    m_pIndex->SetListener({});
}

QFont CMsgOutPut::TextFont() const
{
    // The desktop's fixed-width font at the size (and smoothing) the pane
    // was given: a dialog hands its own font to every control in it.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A font set in pixels has no point size (Qt answers -1), hence the second branch.
    const QFont& given = font();
    if (given.pointSizeF() > 0)
        fixed.setPointSizeF(given.pointSizeF());
    else if (given.pixelSize() > 0)
        fixed.setPixelSize(given.pixelSize());
    fixed.setStyleStrategy(given.styleStrategy());
    // Widths are measured one character at a time and added up; kerning would draw pairs closer
    // together than they are measured.
    fixed.setKerning(false);
    return fixed;
}

// Has to run after each font change, before any range is computed. The row height comes from the
// plain font alone, so all rows are equally high and a row's y is a multiplication.
void CMsgOutPut::ResetMetrics()
{
    const QFont base = TextFont();
    // Bit 0 of the index is bold and bit 1 italic, so 3 is bold italic. Advances() builds the same
    // index.
    for (int i = 0; i < 4; ++i) {
        QFont f = base;
        f.setBold(i & 1);
        f.setItalic(i & 2);
        m_advances[i].font = f;
        m_advances[i].vecWidth.clear();
    }
    const QFontMetrics fm(base);
    // At least 1, because rows are found by dividing by it; the tab width below is kept at 1 or
    // more for the same reason.
    m_nRowHeight = std::max(1, fm.lineSpacing());
    m_nAscent = fm.ascent();
    m_dTabWidth = std::max<qreal>(1, 8 * QFontMetricsF(base).horizontalAdvance(QLatin1Char(' ')));
    // Widths measured with the old font no longer count; UpdateHorizontalRange finds the widest
    // line anew.
    m_dMaxWidth = 0;
}

// ---------------------------------------------------------------------------
// The log

void CMsgOutPut::SetLimitText(int nMax)
{
    // Kept because clear() resets the log and has to hand the limit over again.
    m_nLimit = nMax;
    m_log.SetMemoryLimit(nMax);
}

// The log's own size, not the number of characters shown. A log beyond 2147483647 answers that
// number instead of wrapping to a negative one.
int CMsgOutPut::GetTextLength() const
{
    return static_cast<int>(std::min<std::int64_t>(m_log.Size(), INT_MAX));
}

// Leaves the view untouched: the text shows up only once the index has read it and a frame has
// run. A caller that needs to see it at once calls WaitForIndex.
void CMsgOutPut::AppendText(const QString& strText)
{
    if (strText.isEmpty())
        return;
    const QByteArray bytes = strText.toUtf8();
    m_log.Append(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void CMsgOutPut::AppendBytes(const char* pBytes, size_t nBytes)
{
    m_log.Append(pBytes, nBytes);
}

void CMsgOutPut::AppendNote(const QString& strLine)
{
    m_log.AppendToolLine(strLine);
}

// The current directory is taken at the moment of the call. The dialog keeps the returned number
// and asks for the step's error and warning counts with it.
int CMsgOutPut::BeginStep()
{
    return m_log.MarkStep(QDir::currentPath());
}

// Empties the log first and the view's state after it, then tells the screen reader, the find bar
// and the listeners. What was learnt about the old lines, such as cached text, caret, widest line
// and accessible text, has to go here, or it would be applied to the new log.
void CMsgOutPut::clear()
{
    // Only text the screen reader was told about needs to be reported as removed.
    const QString strOld = QAccessible::isActive() && m_bAccHeard ? m_strAcc : QString();
    // The search reads the log and the index, so it stops before either is emptied.
    m_pSearch->Stop();
    m_log.Reset();
    m_log.SetMemoryLimit(m_nLimit);
    m_pIndex->Restart();
    // An empty log still shows one empty line. Clamp relies on this: with 0 lines its upper bound
    // would be -1, below its lower one.
    m_nLines = 1;
    m_nShownLastLength = 0;
    ForgetLines();
    m_caret = m_anchor = CLOGPOS();
    m_dPreferredX = -1;
    m_dMaxWidth = 0;
    m_strAcc.clear();
    // The same shape BuildAccessible gives an empty log: one line that starts at offset 0.
    m_vecAccStarts.assign(1, 0);
    m_nAccFirst = 0;
    m_bAccValid = true;
    // With a screen reader active the empty text counts as told, so the first output of the next
    // build is reported as inserted instead of being taken silently as the starting point.
    m_bAccHeard = QAccessible::isActive();
    UpdateVerticalRange();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateHorizontalRange();
    viewport()->update();
    // Sent after the state is emptied, so a reader that asks back during the event finds the new,
    // empty text.
    if (!strOld.isEmpty()) {
        QAccessibleTextRemoveEvent removed(this, 0, strOld);
        QAccessible::updateAccessibility(&removed);
    }
    m_pFindBar->OnLogChanged();
    emit TextChanged();
}

std::int64_t CMsgOutPut::LineCount() const
{
    return m_nLines;
}

// Blocks until the index has read what the log holds now, then runs the frame directly instead of
// waiting for the event loop. On a timeout it returns false and the view shows what is indexed so
// far. OnIndexed may still start the timer here, and IsShownToEnd answers false until that later
// frame has run.
bool CMsgOutPut::WaitForIndex(int nTimeoutMs)
{
    const bool bDone = m_pIndex->WaitIndexed(m_log.Size(), nTimeoutMs);
    OnIndexed();
    OnFrame();
    return bDone;
}

bool CMsgOutPut::IsShownToEnd() const
{
    std::int64_t nSize = 0, nLines = 0;
    m_pIndex->Extent(&nSize, &nLines);
    // The line count alone is not enough, because the last line can grow without adding one; a
    // waiting frame means such growth may not be drawn yet.
    return nSize >= m_log.Size() && nLines == m_nLines && !m_frameTimer.isActive();
}

void CMsgOutPut::OnIndexed()
{
    // Cleared before the frame reads the line count: growth after this point queues a new call.
    // Cleared after the reading, the last growth of a build could go unnoticed.
    m_bIndexedQueued = false;
    // The waiting frame reads the newest count itself, so this news is covered.
    if (m_frameTimer.isActive())
        return;
    // The frame waits only for the rest of the interval: 10 ms after the last one it starts in 6
    // ms, 40 ms after it, or for the first frame, at once.
    const qint64 nSince = m_lastFrame.isValid() ? m_lastFrame.elapsed() : kFrameMs;
    m_frameTimer.start(static_cast<int>(std::max<qint64>(0, kFrameMs - nSince)));
}

void CMsgOutPut::OnFrame()
{
    m_lastFrame.start();
    const std::int64_t nOld = m_nLines;
    const std::int64_t nNew = m_pIndex->LineCount();
    QScrollBar* pBar = verticalScrollBar();
    // Read before the range grows; afterwards the old value would lie below the new maximum and
    // the pane would stop following the output. A user who scrolled up is left where he is.
    const bool bFollow = pBar->value() >= pBar->maximum();
    // At the end as the last frame showed it: the last line may have grown
    // since.
    const bool bCaretAtEnd = m_caret == m_anchor && m_caret.nLine >= nOld - 1 && m_caret.nColumn >= m_nShownLastLength;
    // The last line may have grown; lines before it are done.
    m_mapLines.erase(nOld - 1);
    // Set before the calls below, as the ranges and Line() go by this count.
    m_nLines = std::max<std::int64_t>(1, nNew);
    UpdateVerticalRange();
    if (bFollow)
        pBar->setValue(pBar->maximum());
    // A selection is never moved: the test above needs caret and anchor to be the same.
    if (bCaretAtEnd) {
        const std::int64_t nLast = m_nLines - 1;
        m_caret = m_anchor = CLOGPOS { nLast, static_cast<int>(Line(nLast).strText.size()) };
    }
    // Remembered for the next frame's caret test, which must compare with the length seen now and
    // not with one the line has grown to since.
    m_nShownLastLength = static_cast<int>(Line(m_nLines - 1).strText.size());
    UpdateHorizontalRange();
    viewport()->update();
    UpdateAccessible();
    m_pFindBar->OnLogChanged();
    emit TextChanged();
}

// Returns a line from the cache and reads a block around it on a miss. The reference ends when the
// cache is cleared or the line is dropped, so it should not be kept over a Line() call for another
// line. A line outside the view's count gives the empty line, so callers need no check.
const CLOGLINE& CMsgOutPut::Line(std::int64_t nLine)
{
    if (nLine < 0 || nLine >= m_nLines)
        return m_lineEmpty;
    auto it = m_mapLines.find(nLine);
    if (it != m_mapLines.end())
        return it->second;
    if (m_mapLines.size() >= kMaxCachedLines)
        m_mapLines.clear();
    // The lines around it come with it: painting asks for its neighbours next.
    const std::int64_t nFirst = std::max<std::int64_t>(0, nLine - 2);
    const int nCount = std::max(8, VisibleRows() + 4);
    m_pReader->Lines(nFirst, nCount, m_vecScratch);
    // The index may already be ahead of the view. Lines beyond the view's count are not cached:
    // the newest of them may still grow, and OnFrame drops only the line that was last before.
    for (CLOGLINE& line : m_vecScratch) {
        if (line.nLine < m_nLines)
            m_mapLines[line.nLine] = std::move(line);
    }
    // The reader may have given fewer lines than asked for, so the line is looked up again instead
    // of being taken for granted.
    it = m_mapLines.find(nLine);
    if (it != m_mapLines.end())
        return it->second;
    return m_lineEmpty;
}

void CMsgOutPut::ForgetLines()
{
    m_mapLines.clear();
}

CLOGLINE CMsgOutPut::ShownLine(std::int64_t nLine)
{
    // Lines the view has not taken in yet are read afresh.
    if (nLine < m_nLines - 1)
        return Line(nLine);
    // The last line goes past the cache because it may have grown since the last frame. The result
    // is a copy, which the caller can keep.
    std::vector<CLOGLINE> vecLines;
    CLogReader reader(m_log, *m_pIndex);
    reader.Lines(nLine, 1, vecLines);
    return vecLines.empty() ? CLOGLINE() : vecLines.front();
}

QString CMsgOutPut::LineText(std::int64_t nLine)
{
    return ShownLine(nLine).strText;
}

QString CMsgOutPut::toPlainText() const
{
    // Waits at most five seconds; after that the text holds what is indexed by then. The lines
    // come straight from the log, so the result can be ahead of what the pane shows.
    m_pIndex->WaitIndexed(m_log.Size(), 5000);
    QString strText;
    CLogReader reader(m_log, *m_pIndex);
    bool bFirst = true;
    reader.ForEachLine(0, [&](const CLOGLINE& line) {
        if (!bFirst)
            strText += QLatin1Char('\n');
        bFirst = false;
        strText += line.strText;
        // Tested after the line is added, so the text can pass the limit by the rest of one line.
        return strText.size() < kMaxCopy;
    });
    return strText;
}

// ---------------------------------------------------------------------------
// Frames and scrolling

int CMsgOutPut::VisibleRows() const
{
    // Counts whole rows only: a viewport 300 pixels high with rows of 15 gives 299 / 15 = 19. At
    // least 1, so paging always moves.
    return std::max(1, (viewport()->height() - kMarginY) / m_nRowHeight);
}

void CMsgOutPut::UpdateVerticalRange()
{
    QScrollBar* pBar = verticalScrollBar();
    const int nVisible = VisibleRows();
    // With 1000 lines and 40 visible rows the range is 0 to 960, which puts the last line in the
    // bottom row. Fewer lines than rows give 0. The bar holds an int, hence the upper bound.
    pBar->setRange(0, static_cast<int>(std::clamp<std::int64_t>(m_nLines - nVisible, 0, INT_MAX)));
    pBar->setPageStep(nVisible);
}

std::int64_t CMsgOutPut::TopLine() const
{
    return verticalScrollBar()->value();
}

void CMsgOutPut::UpdateHorizontalRange()
{
    // The range grows to the widest line the pane has shown.
    const std::int64_t nTop = TopLine();
    // Only the rows on show are measured, with one more for a row cut off at the bottom. Measuring
    // the whole log would make each frame slower as it grows.
    for (std::int64_t n = nTop; n < std::min(m_nLines, nTop + VisibleRows() + 1); ++n)
        m_dMaxWidth = std::max(m_dMaxWidth, LineWidth(n));
    QScrollBar* pBar = horizontalScrollBar();
    const int nView = viewport()->width();
    pBar->setRange(0, std::max(0, static_cast<int>(std::min<qreal>(std::ceil(m_dMaxWidth), INT_MAX / 2)) + 2 * kMarginX + 1 - nView));
    pBar->setPageStep(std::max(1, nView));
    pBar->setSingleStep(std::max(1, static_cast<int>(m_dTabWidth / 4)));
}

// A vertical move brings in lines that may be wider than those measured so far. A horizontal move
// shows the same lines, so it needs only the repaint.
void CMsgOutPut::scrollContentsBy(int, int dy)
{
    if (dy != 0)
        UpdateHorizontalRange();
    viewport()->update();
}

void CMsgOutPut::resizeEvent(QResizeEvent* pEvent)
{
    QAbstractScrollArea::resizeEvent(pEvent);
    LayoutFindBar();
    // Read before the range changes. When 100 lines go from 20 visible rows to 10, the maximum
    // rises from 80 to 90, and a pane that showed the end has to be moved along.
    const bool bFollow = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    UpdateVerticalRange();
    if (bFollow)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    UpdateHorizontalRange();
}

// Gives the find bar a strip below the viewport by reserving a bottom margin, so the bar never
// covers text. When the bar is hidden the margin goes back to 0.
void CMsgOutPut::LayoutFindBar()
{
    // A call before the constructor has made the bar has nothing to lay out.
    if (!m_pFindBar)
        return;
    if (m_pFindBar->isHidden()) {
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    const int nHeight = m_pFindBar->sizeHint().height();
    setViewportMargins(0, 0, 0, nHeight);
    // Read after the margin is set: the bar goes directly below the viewport as it is now.
    const QRect rcView = viewport()->geometry();
    m_pFindBar->setGeometry(rcView.left(), rcView.bottom() + 1, rcView.width(), nHeight);
    m_pFindBar->raise();
}

void CMsgOutPut::changeEvent(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::FontChange) {
        // Metrics first, since both ranges are computed from the row height and the character
        // widths. A new palette needs only the repaint, as colours are looked up while painting.
        ResetMetrics();
        UpdateVerticalRange();
        UpdateHorizontalRange();
    }
    if (pEvent->type() == QEvent::FontChange || pEvent->type() == QEvent::PaletteChange)
        viewport()->update();
    QAbstractScrollArea::changeEvent(pEvent);
}

// ---------------------------------------------------------------------------
// Positions and measuring

CLOGPOS CMsgOutPut::Clamp(CLOGPOS pos)
{
    // The line is brought into range first, because the column's limit is the length of that line.
    // A column equal to the length is allowed: it is the place behind the last character.
    pos.nLine = std::clamp<std::int64_t>(pos.nLine, 0, m_nLines - 1);
    pos.nColumn = std::clamp(pos.nColumn, 0, static_cast<int>(Line(pos.nLine).strText.size()));
    return pos;
}

// The anchor is the fixed end and the caret the moving one, in either order. The view does not
// scroll. A preferred x of -1 means that the next vertical move takes the caret's own.
void CMsgOutPut::SetSelection(const CLOGPOS& anchor, const CLOGPOS& caret)
{
    m_anchor = Clamp(anchor);
    m_caret = Clamp(caret);
    m_dPreferredX = -1;
    UpdateCaret();
}

QString CMsgOutPut::SelectedText()
{
    CLOGPOS from = std::min(m_anchor, m_caret);
    const CLOGPOS to = std::max(m_anchor, m_caret);
    if (from == to)
        return QString();
    // The end column is exclusive here and below.
    if (from.nLine == to.nLine)
        return Line(from.nLine).strText.mid(from.nColumn, to.nColumn - from.nColumn);
    QString strText;
    // Long selections are read past the line cache, so copying does not push the visible lines out
    // of it.
    CLogReader reader(m_log, *m_pIndex);
    reader.ForEachLine(from.nLine, [&](const CLOGLINE& line) {
        if (line.nLine == from.nLine) {
            strText += line.strText.mid(from.nColumn);
        } else {
            strText += QLatin1Char('\n');
            strText += line.nLine == to.nLine ? line.strText.left(to.nColumn) : line.strText;
        }
        // Ends after the selection's last line, or earlier once the size limit is reached; a
        // larger selection is cut there.
        return line.nLine < to.nLine && strText.size() < kMaxCopy;
    });
    return strText;
}

// The tool's own lines are bold even without the bold style. The index follows the order
// ResetMetrics fills.
CMsgOutPut::CADVANCES& CMsgOutPut::Advances(const CTextStyle& style)
{
    const bool bBold = style.Has(CTextStyle::kBold) || style.Has(CTextStyle::kTool);
    return m_advances[(bBold ? 1 : 0) | (style.Has(CTextStyle::kItalic) ? 2 : 0)];
}

// Visits the line's UTF-16 units from the left and gives f the index, left edge, width and style
// of each. When f returns false the walk ends and the left edge of that unit is returned;
// otherwise the result is the line's full width. Drawing and measuring must both go through here,
// or the caret would drift from the text. The cost grows with the column reached.
template <typename F>
qreal CMsgOutPut::WalkLine(const CLOGLINE& line, F&& f)
{
    const QString& text = line.strText;
    const int nLength = static_cast<int>(text.size());
    size_t s = 0;
    const std::vector<CLOGSPAN>& spans = line.vecSpans;
    static const CTextStyle kPlain;
    const CTextStyle* pStyle = spans.empty() ? &kPlain : &spans[0].style;
    CADVANCES* pAdvances = &Advances(*pStyle);
    qreal x = 0;
    for (int i = 0; i < nLength; ++i) {
        // Spans are in ascending order and nTo is exclusive. Behind the last span the index stays
        // put, so the rest of the line keeps the last style.
        if (s < spans.size() && i >= spans[s].nTo) {
            while (s + 1 < spans.size() && i >= spans[s].nTo)
                ++s;
            pStyle = &spans[s].style;
            pAdvances = &Advances(*pStyle);
        }
        const char16_t ch = text[i].unicode();
        qreal w;
        if (ch == u'\t') {
            // A tab reaches to the next multiple of the tab width: with a width of 64, one at x 70
            // is 58 wide, and one exactly on a stop at 64 is a full 64 wide.
            w = (std::floor(x / m_dTabWidth) + 1) * m_dTabWidth - x;
        } else if (QChar::isHighSurrogate(ch) && i + 1 < nLength && text[i + 1].isLowSurrogate()) {
            // The two halves are measured as one character: the first carries the whole width and
            // the second gets 0, so the sum stays right.
            w = QFontMetricsF(pAdvances->font).horizontalAdvance(text.mid(i, 2));
        } else if (QChar::isLowSurrogate(ch) && i > 0 && text[i - 1].isHighSurrogate()) {
            w = 0;
        } else {
            w = pAdvances->Width(ch);
        }
        if (!f(i, x, w, *pStyle))
            return x;
        x += w;
    }
    return x;
}

qreal CMsgOutPut::LineWidth(std::int64_t nLine)
{
    return WalkLine(Line(nLine), [](int, qreal, qreal, const CTextStyle&) { return true; });
}

qreal CMsgOutPut::XOfColumn(std::int64_t nLine, int nColumn)
{
    // A column at or past the end gives the line's full width, since the walk then runs through.
    return WalkLine(Line(nLine), [nColumn](int i, qreal, qreal, const CTextStyle&) { return i < nColumn; });
}

int CMsgOutPut::ColumnAtX(std::int64_t nLine, qreal x)
{
    const CLOGLINE& line = Line(nLine);
    int nColumn = -1;
    WalkLine(line, [&](int i, qreal xChar, qreal w, const CTextStyle&) {
        // The middle of the character decides. For one at x 16 with a width of 8, 19 gives the
        // column before it and 21 the column behind it.
        if (x < xChar + w / 2) {
            nColumn = i;
            return false;
        }
        return true;
    });
    if (nColumn < 0)
        nColumn = static_cast<int>(line.strText.size());
    // A column between the halves of a surrogate pair moves back before the pair, so a click
    // cannot split it.
    if (nColumn > 0 && nColumn < line.strText.size() && line.strText[nColumn].isLowSurrogate())
        --nColumn;
    return nColumn;
}

CLOGPOS CMsgOutPut::PosAt(const QPoint& point)
{
    // A point above the viewport gives a line above the top one, and one below gives a later line,
    // within the log. A drag out of the pane scrolls because of this.
    const std::int64_t nLine = std::clamp<std::int64_t>(TopLine() + (point.y() - kMarginY) / m_nRowHeight, 0, m_nLines - 1);
    const qreal x = point.x() - kMarginX + horizontalScrollBar()->value();
    return CLOGPOS { nLine, ColumnAtX(nLine, x) };
}

// Answers in viewport coordinates, also for a position scrolled out of view.
QRect CMsgOutPut::CharacterRect(const CLOGPOS& posIn)
{
    const CLOGPOS pos = Clamp(posIn);
    const CLOGLINE& line = Line(pos.nLine);
    qreal xFrom = 0, xTo = 0;
    // The walk stops at the wanted column after noting its edges. For a column at the end it
    // leaves the edges of the last character, and the block below makes a rectangle one pixel wide
    // behind it.
    WalkLine(line, [&](int i, qreal x, qreal w, const CTextStyle&) {
        xFrom = x;
        xTo = x + w;
        return i < pos.nColumn;
    });
    if (pos.nColumn >= line.strText.size()) {
        xFrom = xTo;
        xTo = xFrom + 1;
    }
    const int nX = kMarginX - horizontalScrollBar()->value();
    const std::int64_t nRow = pos.nLine - TopLine();
    // The row is limited before the multiplication, as a position millions of lines away would
    // overflow the int. So far out the exact place makes no difference.
    const int nY = kMarginY + static_cast<int>(std::clamp<std::int64_t>(nRow, -100000, 100000)) * m_nRowHeight;
    return QRect(QPoint(nX + static_cast<int>(std::floor(xFrom)), nY),
                 QSize(std::max(1, static_cast<int>(std::ceil(xTo - xFrom))), m_nRowHeight));
}

void CMsgOutPut::EnsureVisible(const CLOGPOS& posIn)
{
    const CLOGPOS pos = Clamp(posIn);
    QScrollBar* pBar = verticalScrollBar();
    // The bar cuts a value to its range, so the range has to know the newest lines before the
    // value is set.
    UpdateVerticalRange();
    const int nVisible = VisibleRows();
    if (pos.nLine < pBar->value())
        pBar->setValue(static_cast<int>(pos.nLine));
    else if (pos.nLine >= pBar->value() + nVisible)
        pBar->setValue(static_cast<int>(pos.nLine - nVisible + 1));
    // Comes after the vertical move: the lines now visible may be the widest yet, and without them
    // the horizontal value would be cut short.
    UpdateHorizontalRange();
    QScrollBar* pH = horizontalScrollBar();
    const int x = static_cast<int>(XOfColumn(pos.nLine, pos.nColumn));
    const int nWidth = viewport()->width() - 2 * kMarginX;
    // Leaves some context instead of putting the place at the edge: a quarter of the width when
    // going left, three quarters when going right. With 800 pixels, x 1000 gives a value of 400.
    if (x < pH->value())
        pH->setValue(std::max(0, x - nWidth / 4));
    else if (x > pH->value() + nWidth - 2)
        pH->setValue(x - nWidth * 3 / 4);
    viewport()->update();
}

void CMsgOutPut::EnsureCaretVisible()
{
    EnsureVisible(m_caret);
}

// ---------------------------------------------------------------------------
// Painting

QColor CMsgOutPut::ResolveColour(std::uint32_t nColour, bool bForeground, bool bOwnBackground) const
{
    // A colour is the default, a direct RGB value marked by a flag, or an index of 0 to 255 in the
    // low byte, and it is tested in that order.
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
        // Indexes 16 to 231 are a cube of six levels per channel. 208 gives c = 192: 192 / 36 = 5,
        // 32 % 6 = 2 and 192 % 6 = 0, so the colour is 255, 135, 0.
        const int c = n - 16;
        return QColor(kLevels[c / 36], kLevels[(c / 6) % 6], kLevels[c % 6]);
    }
    // The last 24 indexes are greys in steps of 10, from 8 at 232 to 238 at 255.
    const int nGrey = 8 + 10 * (n - 232);
    return QColor(nGrey, nGrey, nGrey);
}

void CMsgOutPut::paintEvent(QPaintEvent* pEvent)
{
    QPainter painter(viewport());
    const QRect rcUpdate = pEvent->rect();
    painter.fillRect(rcUpdate, palette().color(QPalette::Base));
    const std::int64_t nTop = TopLine();
    // Only the rows the update rectangle touches are painted, so a caret blink costs about one
    // line.
    const std::int64_t nFirst = std::max(nTop, nTop + (rcUpdate.top() - kMarginY) / m_nRowHeight);
    const std::int64_t nLast = std::min(m_nLines - 1, nTop + (rcUpdate.bottom() - kMarginY) / m_nRowHeight);
    for (std::int64_t n = nFirst; n <= nLast; ++n)
        PaintLine(painter, n, kMarginY + static_cast<int>(n - nTop) * m_nRowHeight, rcUpdate);

    // Drawn after the lines, or their backgrounds would cover it.
    if (m_bCaretShown && hasFocus()) {
        const QRect rc = CharacterRect(m_caret);
        painter.fillRect(QRect(rc.left(), rc.top(), 1, rc.height()), palette().color(QPalette::Text));
    }
}

// Collects neighbouring characters that look the same into a piece and draws each piece with one
// fill and one text call. A piece closes when style or marking changes, at a tab, or when it gets
// too long.
void CMsgOutPut::PaintLine(QPainter& painter, std::int64_t nLine, int nY, const QRect& rcUpdate)
{
    const CLOGLINE& line = Line(nLine);
    const QString strRow = line.strText;
    if (strRow.isEmpty())
        return;
    const int nLength = static_cast<int>(strRow.size());

    const CLOGPOS from = std::min(m_anchor, m_caret);
    const CLOGPOS to = std::max(m_anchor, m_caret);
    // The selected part of this line as a range with an exclusive end. For a line outside the
    // selection both ends are the same, so nothing counts as selected.
    const int nSelFrom = nLine < from.nLine ? nLength : nLine == from.nLine ? from.nColumn : 0;
    const int nSelTo = nLine > to.nLine ? 0 : nLine == to.nLine ? to.nColumn : nLength;

    std::vector<std::pair<int, int>> vecMatches;
    for (const CLogSearch::CMATCH& m : m_pFindBar->MatchesInLine(nLine))
        vecMatches.emplace_back(m.nColumn, m.nColumn + m.nLength);
    const std::vector<CDIAGNOSTICLINK> vecLinks = LinksOfLine(nLine);

    const qreal dScroll = horizontalScrollBar()->value();
    const qreal dViewRight = dScroll + viewport()->width();
    // The visible part in the line's own coordinates, with a pixel to spare on each side.
    const qreal dLeft = std::max<qreal>(dScroll, rcUpdate.left() + dScroll - kMarginX) - 1;
    const qreal dRight = std::min<qreal>(dViewRight, rcUpdate.right() + dScroll - kMarginX) + 1;
    const QPalette& pal = palette();

    struct PIECE
    {
        int nFrom = -1;
        int nTo = 0;
        qreal x = 0;
        qreal xEnd = 0;
        CTextStyle style;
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
    // Layers decide the colours, the later ones winning: the style's own, then inverse, dim, a
    // search match and at last the selection. A selected match therefore looks selected.
    auto flush = [&]() {
        if (piece.nFrom < 0)
            return;
        const CTextStyle& style = piece.style;
        bool bFill = style.m_nBackground != CTextStyle::kDefault;
        // Inverse text counts as having its own background, because its text colour is about to
        // become the fill.
        const bool bOwn = bFill || style.Has(CTextStyle::kInverse);
        QColor fg = ResolveColour(style.m_nForeground, true, bOwn);
        QColor bg = ResolveColour(style.m_nBackground, false, bOwn);
        if (style.Has(CTextStyle::kInverse)) {
            std::swap(fg, bg);
            bFill = true;
        }
        // After the swap, so the text fades towards the background it really stands on.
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
        // A tab has only its background drawn; its glyph would not have the width given to it.
        if (!(piece.nFlags & 8)) {
            // A copy, because the underline must not get into the font that the widths are
            // measured with.
            QFont f = Advances(style).font;
            if (style.Has(CTextStyle::kUnderline) || (piece.nFlags & 4))
                f.setUnderline(true);
            painter.setFont(f);
            painter.setPen(fg);
            painter.drawText(QPointF(x0 + piece.x, nY + m_nAscent), strRow.mid(piece.nFrom, piece.nTo - piece.nFrom));
        }
        piece.nFrom = -1;
    };

    // Characters left of the view are walked but not drawn, as the x of later ones depends on
    // them. Right of the view the walk can end.
    WalkLine(line, [&](int i, qreal x, qreal w, const CTextStyle& style) {
        if (x + w < dLeft)
            return true;
        if (x > dRight)
            return false;
        const int nFlags = flags(i) | (strRow[i] == QLatin1Char('\t') ? 8 : 0);
        if (piece.nFrom >= 0 && (piece.style != style || piece.nFlags != nFlags || (nFlags & 8) || i - piece.nFrom >= kMaxPiece))
            flush();
        if (piece.nFrom < 0) {
            piece.nFrom = i;
            piece.x = x;
            piece.style = style;
            piece.nFlags = nFlags;
        }
        piece.nTo = i + 1;
        piece.xEnd = x + w;
        return true;
    });
    // A piece is closed by the character after it, and the last one has none.
    flush();
}

void CMsgOutPut::timerEvent(QTimerEvent* pEvent)
{
    if (pEvent->timerId() == m_caretTimer.timerId()) {
        m_bCaretShown = !m_bCaretShown;
        // Only the caret's surroundings are repainted, not the whole pane twice per blink.
        viewport()->update(CharacterRect(m_caret).adjusted(-1, 0, 1, 0));
        return;
    }
    QAbstractScrollArea::timerEvent(pEvent);
}

// Shows the caret at once and starts its rhythm anew, so it stays visible while it moves. A flash
// time of 1000 ms gives 500 on and 500 off; 0 or less means no blinking, and the caret then stays
// on.
void CMsgOutPut::RestartCaretBlink()
{
    m_bCaretShown = true;
    const int nFlash = QApplication::cursorFlashTime();
    if (hasFocus() && nFlash > 0)
        m_caretTimer.start(nFlash / 2, this);
    else
        m_caretTimer.stop();
}

// Ends each change of caret or selection. The screen reader's text is updated as well, because its
// window of lines follows the caret.
void CMsgOutPut::UpdateCaret()
{
    RestartCaretBlink();
    viewport()->update();
    UpdateAccessible();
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
    // Only the caret goes; the selection stays and is still drawn.
    m_bCaretShown = false;
    viewport()->update();
}

// ---------------------------------------------------------------------------
// Keys and the mouse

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
        // Accepting the override makes Qt send the combination as an ordinary key press, which
        // keyPressEvent then handles.
        auto* pKey = static_cast<QKeyEvent*>(pEvent);
        if (pKey->matches(QKeySequence::Find) || pKey->matches(QKeySequence::Save)) {
            pEvent->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(pEvent);
}

void CMsgOutPut::contextMenuEvent(QContextMenuEvent* pEvent)
{
    DebugOutput("\nvoid CMsgOutPut::OnContextMenu(CWnd* pWnd,CPoint pos )");
    // Accepted without a menu, so the event does not travel on to the parent.
    pEvent->accept();
}

// Moves the caret for the keyboard and scrolls to it. Without bKeepAnchor the anchor follows and
// the selection ends.
void CMsgOutPut::MoveCaret(const CLOGPOS& pos, bool bKeepAnchor)
{
    m_caret = Clamp(pos);
    if (!bKeepAnchor)
        m_anchor = m_caret;
    EnsureCaretVisible();
    UpdateCaret();
}

// Only the sign of nDelta counts: the caret goes one character, or over a line end into the
// neighbouring line. At the start and the end of the log it stays.
void CMsgOutPut::MoveHorizontally(int nDelta, bool bKeepAnchor)
{
    CLOGPOS pos = Clamp(m_caret);
    // Refers into the line cache, so it is not read again once another line has been asked for.
    const QString& text = Line(pos.nLine).strText;
    if (nDelta < 0) {
        if (pos.nColumn > 0) {
            // A surrogate pair is one step of two units; a lone half is a step of one.
            pos.nColumn -= (pos.nColumn >= 2 && text[pos.nColumn - 1].isLowSurrogate() && text[pos.nColumn - 2].isHighSurrogate()) ? 2 : 1;
        } else if (pos.nLine > 0) {
            --pos.nLine;
            pos.nColumn = static_cast<int>(Line(pos.nLine).strText.size());
        }
    } else {
        if (pos.nColumn < text.size()) {
            pos.nColumn += (pos.nColumn + 1 < text.size() && text[pos.nColumn].isHighSurrogate() && text[pos.nColumn + 1].isLowSurrogate()) ? 2 : 1;
        } else if (pos.nLine + 1 < m_nLines) {
            ++pos.nLine;
            pos.nColumn = 0;
        }
    }
    m_dPreferredX = -1;
    MoveCaret(pos, bKeepAnchor);
}

void CMsgOutPut::MoveVertically(std::int64_t nDelta, bool bKeepAnchor)
{
    const CLOGPOS caret = Clamp(m_caret);
    // The x is remembered over several vertical moves: from column 40 through a line of 5
    // characters, the caret comes back to column 40 on the next long line.
    if (m_dPreferredX < 0)
        m_dPreferredX = XOfColumn(caret.nLine, caret.nColumn);
    const std::int64_t nTarget = std::clamp<std::int64_t>(caret.nLine + nDelta, 0, m_nLines - 1);
    const qreal dX = m_dPreferredX;
    MoveCaret(CLOGPOS { nTarget, ColumnAtX(nTarget, dX) }, bKeepAnchor);
    // Written back so that the next step aims for the same x, whatever the move did to it.
    m_dPreferredX = dX;
}

void CMsgOutPut::CopySelection()
{
    const QString strText = SelectedText();
    // An empty selection leaves the clipboard as it was.
    if (!strText.isEmpty())
        QApplication::clipboard()->setText(strText);
}

void CMsgOutPut::keyPressEvent(QKeyEvent* pEvent)
{
    const int nKey = pEvent->key();
    // Keys of the numeric keypad act as their counterparts.
    const Qt::KeyboardModifiers modifiers = pEvent->modifiers() & ~Qt::KeypadModifier;
    const bool bShift = modifiers & Qt::ShiftModifier;
    const bool bCtrl = modifiers & Qt::ControlModifier;
    const bool bOther = modifiers & (Qt::AltModifier | Qt::MetaModifier);
    // Esc and Tab belong to the dialog around the pane.
    if (nKey == Qt::Key_Escape || nKey == Qt::Key_Tab || nKey == Qt::Key_Backtab || bOther) {
        pEvent->ignore();
        return;
    }
    // Accepted before it is known whether the key does anything: otherwise Enter or typed text
    // would go on to the dialog, where Enter presses the default button.
    pEvent->accept();
    switch (nKey) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        MoveHorizontally(nKey == Qt::Key_Left ? -1 : 1, bShift);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        MoveVertically(nKey == Qt::Key_Up ? -1 : 1, bShift);
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        MoveVertically(nKey == Qt::Key_PageUp ? -VisibleRows() : VisibleRows(), bShift);
        return;
    case Qt::Key_Home:
        m_dPreferredX = -1;
        MoveCaret(bCtrl ? CLOGPOS { 0, 0 } : CLOGPOS { m_caret.nLine, 0 }, bShift);
        return;
    case Qt::Key_End: {
        m_dPreferredX = -1;
        const std::int64_t nLine = bCtrl ? m_nLines - 1 : m_caret.nLine;
        MoveCaret(CLOGPOS { nLine, static_cast<int>(Line(nLine).strText.size()) }, bShift);
        return;
    }
    case Qt::Key_F4:
        // In a window without keys of its own for them.
        GoToLink(!bShift);
        return;
    // The lower end is tried first because a link selected by F4 has its caret at the exclusive
    // end, where no link is found any more.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Opens the location under the caret or the one selected.
        if (!OpenLinkAt(std::min(m_anchor, m_caret)))
            OpenLinkAt(m_caret);
        return;
    default:
        break;
    }
    if (pEvent->matches(QKeySequence::Find)) {
        OpenFindBar();
        return;
    }
    if (pEvent->matches(QKeySequence::Save)) {
        SaveWithDialog();
        return;
    }
    if (bCtrl && nKey == Qt::Key_C) {
        CopySelection();
        return;
    }
    if (bCtrl && nKey == Qt::Key_A) {
        // Set directly and not through MoveCaret, which would scroll the view to the end of the
        // log.
        m_anchor = CLOGPOS { 0, 0 };
        const std::int64_t nLast = m_nLines - 1;
        m_caret = CLOGPOS { nLast, static_cast<int>(Line(nLast).strText.size()) };
        UpdateCaret();
        return;
    }
    // Everything else, typed text included, leaves the log as it is.
}

void CMsgOutPut::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    const CLOGPOS pos = PosAt(pEvent->position().toPoint());
    const bool bShift = pEvent->modifiers() & Qt::ShiftModifier;
    m_caret = Clamp(pos);
    if (!bShift)
        m_anchor = m_caret;
    m_dPreferredX = -1;
    m_bSelecting = true;
    // A click with Shift extends the selection, so it counts as a drag and its release opens no
    // link.
    m_bDragged = bShift;
    m_ptPress = pEvent->position().toPoint();
    UpdateCaret();
}

void CMsgOutPut::mouseMoveEvent(QMouseEvent* pEvent)
{
    const QPoint pt = pEvent->position().toPoint();
    if (m_bSelecting && (pEvent->buttons() & Qt::LeftButton)) {
        // A small tremble of the hand is still a click. Once the distance is passed the drag lasts
        // until the release, even if the pointer comes back.
        if ((pt - m_ptPress).manhattanLength() >= QApplication::startDragDistance())
            m_bDragged = true;
        if (m_bDragged) {
            m_caret = Clamp(PosAt(pt));
            EnsureCaretVisible();
            UpdateCaret();
        }
        return;
    }
    const CLOGPOS pos = PosAt(pt);
    bool bOnLink = false;
    for (const CDIAGNOSTICLINK& link : LinksOfLine(pos.nLine)) {
        if (pos.nColumn >= link.nFrom && pos.nColumn < link.nTo)
            bOnLink = true;
    }
    viewport()->setCursor(bOnLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void CMsgOutPut::mouseReleaseEvent(QMouseEvent* pEvent)
{
    // A release counts only for a press that began a selection here; a double click has already
    // ended its own.
    if (pEvent->button() != Qt::LeftButton || !m_bSelecting)
        return;
    m_bSelecting = false;
    if (!m_bDragged)
        OpenLinkAt(PosAt(pEvent->position().toPoint()));
}

void CMsgOutPut::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton)
        return;
    const CLOGPOS pos = Clamp(PosAt(pEvent->position().toPoint()));
    // A location opens as a click opens it; elsewhere the word is selected.
    if (OpenLinkAt(pos)) {
        m_bSelecting = false;
        return;
    }
    const QString& text = Line(pos.nLine).strText;
    // Grows from the click to both sides: in "foo = 1", column 1 gives 0 to 3, while a place with
    // no word character on either side gives an empty selection.
    int nFrom = pos.nColumn, nTo = pos.nColumn;
    while (nFrom > 0 && IsWordCharacter(text[nFrom - 1]))
        --nFrom;
    while (nTo < text.size() && IsWordCharacter(text[nTo]))
        ++nTo;
    m_anchor = CLOGPOS { pos.nLine, nFrom };
    m_caret = CLOGPOS { pos.nLine, nTo };
    // The button's second release is still to come and must neither extend the selection nor open
    // anything.
    m_bSelecting = false;
    UpdateCaret();
}

// ---------------------------------------------------------------------------
// Error locations

std::vector<CDIAGNOSTICLINK> CMsgOutPut::LinksOfLine(std::int64_t nLine)
{
    std::vector<CDIAGNOSTICLINK> vecLinks;
    // The end of the range is exclusive, so this asks for one line. Problems without a location
    // are left out.
    for (const CLogIndex::CPROBLEM& problem : m_pIndex->ProblemsInLines(nLine, nLine + 1)) {
        if (problem.bLink)
            vecLinks.push_back(problem.link);
    }
    return vecLinks;
}

// Selects the location, or the whole line for a problem that has none.
void CMsgOutPut::SelectProblem(const CLogIndex::CPROBLEM& problem)
{
    const CLOGPOS from { problem.nLine, problem.bLink ? problem.link.nFrom : 0 };
    const CLOGPOS to { problem.nLine, problem.bLink ? problem.link.nTo : static_cast<int>(Line(problem.nLine).strText.size()) };
    // The index can be ahead of the view, so the position is brought into the lines shown.
    m_anchor = Clamp(from);
    m_caret = Clamp(to);
    m_dPreferredX = -1;
    // The start is made visible, not the caret at the end, which may be far to the right in a long
    // line.
    EnsureVisible(m_anchor);
    UpdateCaret();
}

bool CMsgOutPut::GoToLink(bool bForward)
{
    // From the selected location on: the caret's line when nothing is
    // selected, so the first F4 finds one at or after it.
    const CLOGPOS from = std::min(m_anchor, m_caret);
    std::int64_t nLine = from.nLine;
    if (m_anchor == m_caret)
        nLine += bForward ? -1 : 1;
    CLogIndex::CPROBLEM problem;
    if (!m_pIndex->NextLink(nLine, bForward, &problem))
        return false;
    SelectProblem(problem);
    return true;
}

bool CMsgOutPut::GoToFirstError()
{
    CLogIndex::CPROBLEM problem;
    if (!m_pIndex->FirstError(&problem))
        return false;
    SelectProblem(problem);
    return true;
}

// The result tells the caller whether the position was on a link; Enter then tries the other end
// of the selection, and a double click selects the word.
bool CMsgOutPut::OpenLinkAt(const CLOGPOS& pos)
{
    for (const CDIAGNOSTICLINK& link : LinksOfLine(pos.nLine)) {
        if (pos.nColumn >= link.nFrom && pos.nColumn < link.nTo) {
            OpenLink(link);
            return true;
        }
    }
    return false;
}

void CMsgOutPut::OpenLink(const CDIAGNOSTICLINK& link)
{
    QString strError;
    // A failure is written into the pane as a line of its own, so no message box interrupts a
    // running build.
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
    QFile file(strPath);
    // An existing file is emptied on opening, before the first line is written.
    bool bOk = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (bOk) {
        // Line by line from the log, as shown: no escape code, no "\r".
        m_pIndex->WaitIndexed(m_log.Size(), 5000);
        CLogReader reader(m_log, *m_pIndex);
        reader.SetWholeText(true);
        QByteArray bytes;
        bool bFirst = true;
        reader.ForEachLine(0, [&](const CLOGLINE& line) {
            if (!bFirst)
                bytes += '\n';
            bFirst = false;
            bytes += line.strText.toUtf8();
            // Written in blocks of about 1 MB, so a long log does not have to fit into memory. A
            // short write sets bOk to false, which also ends the walk.
            if (bytes.size() >= 1024 * 1024) {
                bOk = file.write(bytes) == bytes.size();
                bytes.clear();
            }
            return bOk;
        });
        // Writes the last block, unless an earlier one failed. The flush is part of the result, as
        // data still in the buffer could fail to reach the disk.
        bOk = bOk && file.write(bytes) == bytes.size() && file.flush();
    }
    if (pstrError)
        *pstrError = bOk ? QString() : file.errorString();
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

// ---------------------------------------------------------------------------
// What a screen reader reads: the newest lines, or those around the caret
// when it is further up. Kept only while one listens.

const QString& CMsgOutPut::AccessibleText()
{
    // While no screen reader listens, the text is only marked as outdated and is built here on
    // demand.
    if (!m_bAccValid) {
        BuildAccessible(m_strAcc, m_vecAccStarts, m_nAccFirst);
        m_bAccValid = true;
    }
    return m_strAcc;
}

int CMsgOutPut::CaretPosition()
{
    return AccessibleOffset(m_caret);
}

int CMsgOutPut::SelectionAnchor()
{
    return AccessibleOffset(m_anchor);
}

void CMsgOutPut::SetSelection(int nAnchor, int nPosition)
{
    // Both offsets are turned into positions before the selection changes: that change can shift
    // the window of lines, and an offset would then mean another place.
    const CLOGPOS anchor = AccessiblePos(nAnchor);
    SetSelection(anchor, AccessiblePos(nPosition));
}

QRect CMsgOutPut::CharacterRect(int nOffset)
{
    return CharacterRect(AccessiblePos(nOffset));
}

int CMsgOutPut::OffsetAt(const QPoint& point)
{
    return AccessibleOffset(PosAt(point));
}

void CMsgOutPut::EnsureVisible(int nOffset)
{
    EnsureVisible(AccessiblePos(nOffset));
}

bool CMsgOutPut::OpenLinkAt(int nOffset)
{
    return OpenLinkAt(AccessiblePos(nOffset));
}

// Turns a position into an offset in the screen reader's text. Positions above its window give 0
// and those below it the end.
int CMsgOutPut::AccessibleOffset(const CLOGPOS& pos)
{
    AccessibleText();
    const std::int64_t nRow = pos.nLine - m_nAccFirst;
    if (nRow < 0)
        return 0;
    if (nRow >= static_cast<std::int64_t>(m_vecAccStarts.size()))
        return static_cast<int>(m_strAcc.size());
    const int nStart = m_vecAccStarts[static_cast<size_t>(nRow)];
    const int nEnd = nRow + 1 < static_cast<std::int64_t>(m_vecAccStarts.size()) ? m_vecAccStarts[static_cast<size_t>(nRow) + 1] - 1 : static_cast<int>(m_strAcc.size());
    return std::min(nStart + pos.nColumn, nEnd);
}

CLOGPOS CMsgOutPut::AccessiblePos(int nOffset)
{
    AccessibleText();
    nOffset = std::clamp(nOffset, 0, static_cast<int>(m_strAcc.size()));
    auto it = std::upper_bound(m_vecAccStarts.begin(), m_vecAccStarts.end(), nOffset);
    const size_t nRow = static_cast<size_t>(std::max<std::ptrdiff_t>(0, it - m_vecAccStarts.begin() - 1));
    return CLOGPOS { m_nAccFirst + static_cast<std::int64_t>(nRow), nOffset - m_vecAccStarts[nRow] };
}

void CMsgOutPut::BuildAccessible(QString& strText, std::vector<int>& vecStarts, std::int64_t& nFirst)
{
    const std::int64_t nNewest = std::max<std::int64_t>(0, m_nLines - kAccessibleLines);
    // While the caret is among the newest lines the window is the end of the log; further up it is
    // centred on the caret.
    nFirst = m_caret.nLine >= nNewest ? nNewest : std::max<std::int64_t>(0, m_caret.nLine - kAccessibleLines / 2);
    const std::int64_t nCount = std::min<std::int64_t>(kAccessibleLines, m_nLines - nFirst);
    strText.clear();
    vecStarts.clear();
    for (std::int64_t n = nFirst; n < nFirst + nCount; ++n) {
        if (n > nFirst)
            strText += QLatin1Char('\n');
        vecStarts.push_back(static_cast<int>(strText.size()));
        strText += Line(n).strText;
    }
    // At least one start has to exist, since AccessiblePos reads the entry of the row it finds.
    if (vecStarts.empty())
        vecStarts.push_back(0);
}

// Builds the new text, stores it, then reports the difference from what the screen reader was told
// last. The stored text is replaced before any event goes out, so a reader that asks back gets the
// new state.
void CMsgOutPut::UpdateAccessible()
{
    if (!QAccessible::isActive()) {
        // Made again when asked for.
        m_bAccValid = false;
        m_bAccHeard = false;
        return;
    }
    QString strText;
    std::vector<int> vecStarts;
    std::int64_t nFirst = 0;
    BuildAccessible(strText, vecStarts, nFirst);
    const QString strOld = m_bAccHeard ? m_strAcc : QString();
    const std::int64_t nOldFirst = m_nAccFirst;
    const std::vector<int> vecOldStarts = m_vecAccStarts;
    m_strAcc = strText;
    m_vecAccStarts = vecStarts;
    m_nAccFirst = nFirst;
    const bool bWasHeard = m_bAccHeard;
    m_bAccValid = m_bAccHeard = true;
    // The first text after a reader starts listening is the baseline and is not reported.
    if (!bWasHeard)
        return;
    // Told as what left at the start and what changed at the end.
    QString strBefore = strOld;
    if (nFirst != nOldFirst) {
        const std::int64_t nGone = nFirst - nOldFirst;
        if (nGone > 0 && nGone < static_cast<std::int64_t>(vecOldStarts.size())) {
            const int nCut = vecOldStarts[static_cast<size_t>(nGone)];
            QAccessibleTextRemoveEvent removed(this, 0, strBefore.left(nCut));
            QAccessible::updateAccessibility(&removed);
            strBefore = strBefore.mid(nCut);
        } else if (!strBefore.isEmpty()) {
            QAccessibleTextRemoveEvent removed(this, 0, strBefore);
            QAccessible::updateAccessibility(&removed);
            strBefore.clear();
        }
    }
    // The common beginning is left unreported: "abc" growing to "abcde" becomes one insertion of
    // "de" at 3, so the reader speaks only what is new.
    qsizetype nSame = 0;
    const qsizetype nMax = std::min(strBefore.size(), m_strAcc.size());
    while (nSame < nMax && strBefore[nSame] == m_strAcc[nSame])
        ++nSame;
    // The removal goes before the insertion, and both use the offset where the texts part, which
    // is valid in either state.
    if (nSame < strBefore.size()) {
        QAccessibleTextRemoveEvent removed(this, static_cast<int>(nSame), strBefore.mid(nSame));
        QAccessible::updateAccessibility(&removed);
    }
    if (nSame < m_strAcc.size()) {
        QAccessibleTextInsertEvent inserted(this, static_cast<int>(nSame), m_strAcc.mid(nSame));
        QAccessible::updateAccessibility(&inserted);
    }
}
