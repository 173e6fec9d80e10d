#pragma once
// The output pane: a view over the build's log (log/LogFile.h), which holds
// everything the build wrote however much that is. The pane paints only the
// lines in view, read through the log's index, at most once per frame; the
// user-interface thread never parses the output as it arrives, it only
// learns that the log has grown.
//
// The pane is read-only. Arrows, Home/End, PgUp/PgDn and Ctrl+Home/Ctrl+End
// move the caret, with Shift they select; Ctrl+A and Ctrl+C copy plain text.
// Ctrl+F finds in the whole log, Ctrl+S saves it as plain text, F4 and
// Shift+F4 step through the error locations, Enter or a click opens one.
// Scrolled up, the lines in view stay while output goes on; at the end the
// view follows it.
#include "exec/BuildOutput.h"
#include "log/LineBuilder.h"
#include "log/LogFile.h"
#include "log/LogIndex.h"
#include "log/LogReader.h"
#include "log/LogSearch.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QFont>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class COutputFindBar;

// A place in the log: a line and a column of its shown text.
struct CLOGPOS
{
    std::int64_t nLine = 0;
    int nColumn = 0;
    bool operator==(const CLOGPOS& o) const { return nLine == o.nLine && nColumn == o.nColumn; }
    bool operator!=(const CLOGPOS& o) const { return !(*this == o); }
    bool operator<(const CLOGPOS& o) const { return nLine < o.nLine || (nLine == o.nLine && nColumn < o.nColumn); }
};

class CMsgOutPut : public QAbstractScrollArea, public IBuildOutput
{
    Q_OBJECT
public:
    // The limit a fresh pane starts with, as the platform's edit control does;
    // the build sequence raises it before every step.
    static constexpr int kDefaultLimitText = 32767;
    // The accessible text: the lines around the caret, or the newest ones.
    static constexpr int kAccessibleLines = 2000;

    explicit CMsgOutPut(QWidget* pParent = nullptr);
    ~CMsgOutPut() override;

    // The log itself lives in a file and is not bounded; the limit bounds
    // the memory it takes when no file could be made (then the oldest text
    // leaves), in characters counted as bytes.
    void SetLimitText(int nMax);
    int GetLimitText() const { return m_nLimit; }
    // The size of the log in bytes (at most INT_MAX).
    int GetTextLength() const;

    // Any thread: the text goes to the end of the log as it is.
    void AppendText(const QString& strText) override;
    bool AcceptsAnyThread() const override { return true; }
    // The log holds the bytes the children wrote (after the pane's rules);
    // what is no UTF-8 shows as U+FFFD where a line is read.
    bool TakesShownBytes() const override { return true; }
    void AppendBytes(const char* pBytes, size_t nBytes) override;
    // One line of the tool's own (a step's header, a build's summary) on a
    // line of its own, in bold; copied and saved as plain text.
    void AppendNote(const QString& strLine);
    // A step begins: its output's relative paths name the current
    // directory. Returns the step's number in this log.
    int BeginStep();

    // Starts a new log: the old one's file is gone.
    void clear();

    // The lines the view shows: every line of the log indexed so far.
    std::int64_t LineCount() const;
    QString LineText(std::int64_t nLine);
    // The line as shown: text, styles, whose it is.
    CLOGLINE ShownLine(std::int64_t nLine);
    // The whole shown text, lines joined by "\n": for small logs (tests).
    QString toPlainText() const;
    // Waits (up to nTimeoutMs) until everything appended so far is indexed,
    // then shows it. TRUE when it is.
    bool WaitForIndex(int nTimeoutMs = 2000);
    // TRUE once the view shows everything appended so far.
    bool IsShownToEnd() const;

    CLOGPOS Caret() const { return m_caret; }
    CLOGPOS Anchor() const { return m_anchor; }
    void SetSelection(const CLOGPOS& anchor, const CLOGPOS& caret);
    QString SelectedText();
    // Where a character is painted, in viewport coordinates; the place at a
    // viewport point.
    QRect CharacterRect(const CLOGPOS& pos);
    CLOGPOS PosAt(const QPoint& point);
    void EnsureVisible(const CLOGPOS& pos);
    // The top line in view.
    std::int64_t TopLine() const;

    // Writes the whole log as plain UTF-8 text. FALSE when the file cannot be
    // written.
    bool SaveOutput(const QString& strPath, QString* pstrError = nullptr);

    // Moves to the next (or previous) error location (not a note) and
    // selects it; FALSE when the log names none.
    bool GoToLink(bool bForward);
    // Moves to the first error of the build; FALSE when there is none.
    bool GoToFirstError();
    // Opens the location at pos; FALSE when there is none.
    bool OpenLinkAt(const CLOGPOS& pos);

    CLogIndex::CCOUNTS StepCounts(int nStep) const { return m_pIndex->StepCounts(nStep); }
    CLogIndex::CCOUNTS TotalCounts() const { return m_pIndex->TotalCounts(); }
    const CLogFile& Log() const { return m_log; }
    CLogSearch& Search() { return *m_pSearch; }

    COutputFindBar* FindBar() const { return m_pFindBar; }
    // The font the text is painted in: the desktop's fixed-width font, so
    // carets line up under the column they mark, at the size of font().
    QFont TextFont() const;

    // For the accessible interface: the text it gives, the first line of it,
    // and conversions between its offsets and places.
    const QString& AccessibleText();
    int AccessibleOffset(const CLOGPOS& pos);
    CLOGPOS AccessiblePos(int nOffset);
    // The same places as offsets of AccessibleText(), which is the whole
    // text of a log of up to kAccessibleLines lines.
    int CaretPosition();
    int SelectionAnchor();
    void SetSelection(int nAnchor, int nPosition);
    QRect CharacterRect(int nOffset);
    int OffsetAt(const QPoint& point);
    void EnsureVisible(int nOffset);
    bool OpenLinkAt(int nOffset);

signals:
    // After the log grew or was emptied, at most once per frame.
    void TextChanged();

protected:
    bool event(QEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
    void timerEvent(QTimerEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

private:
    friend class COutputFindBar;

    struct CADVANCES
    {
        QFont font;
        std::vector<float> vecWidth;
        float Width(char16_t ch);
    };

    // The index has grown: a frame soon. Called by name from the index thread.
    Q_INVOKABLE void OnIndexed();
    void OnFrame();
    void UpdateVerticalRange();
    void UpdateHorizontalRange();
    void ResetMetrics();
    int VisibleRows() const;
    int RowHeight() const { return m_nRowHeight; }

    // The shown line, from the cache or the log.
    const CLOGLINE& Line(std::int64_t nLine);
    void ForgetLines();
    CLOGPOS Clamp(CLOGPOS pos);

    CADVANCES& Advances(const CTextStyle& style);
    template <typename F>
    qreal WalkLine(const CLOGLINE& line, F&& f);
    qreal XOfColumn(std::int64_t nLine, int nColumn);
    int ColumnAtX(std::int64_t nLine, qreal x);
    qreal LineWidth(std::int64_t nLine);

    void PaintLine(QPainter& painter, std::int64_t nLine, int nY, const QRect& rcUpdate);
    QColor ResolveColour(std::uint32_t nColour, bool bForeground, bool bOwnBackground) const;

    void MoveCaret(const CLOGPOS& pos, bool bKeepAnchor);
    void MoveHorizontally(int nDelta, bool bKeepAnchor);
    void MoveVertically(std::int64_t nDelta, bool bKeepAnchor);
    void CopySelection();
    void EnsureCaretVisible();
    void RestartCaretBlink();
    void UpdateCaret();

    std::vector<CDIAGNOSTICLINK> LinksOfLine(std::int64_t nLine);
    void SelectProblem(const CLogIndex::CPROBLEM& problem);
    void OpenLink(const CDIAGNOSTICLINK& link);

    void OpenFindBar();
    void LayoutFindBar();
    void SaveWithDialog();
    void UpdateAccessible();
    void BuildAccessible(QString& strText, std::vector<int>& vecStarts, std::int64_t& nFirst);

    CLogFile m_log;
    std::unique_ptr<CLogIndex> m_pIndex;
    std::unique_ptr<CLogReader> m_pReader;
    std::unique_ptr<CLogSearch> m_pSearch;
    int m_nLimit = kDefaultLimitText;
    std::int64_t m_nLines = 1; // as the view knows it: updated once per frame
    int m_nShownLastLength = 0; // of the last line, as the last frame showed it
    std::atomic<bool> m_bIndexedQueued { false };

    std::unordered_map<std::int64_t, CLOGLINE> m_mapLines;
    std::vector<CLOGLINE> m_vecScratch;
    CLOGLINE m_lineEmpty;

    CLOGPOS m_caret;
    CLOGPOS m_anchor;
    qreal m_dPreferredX = -1;
    bool m_bCaretShown = false;
    QBasicTimer m_caretTimer;
    bool m_bSelecting = false;
    bool m_bDragged = false;
    QPoint m_ptPress;

    int m_nRowHeight = 1;
    int m_nAscent = 0;
    qreal m_dTabWidth = 8;
    CADVANCES m_advances[4]; // plain, bold, italic, bold italic
    qreal m_dMaxWidth = 0;

    QTimer m_frameTimer;
    QElapsedTimer m_lastFrame;

    // The accessible text and where its lines start in it.
    std::int64_t m_nAccFirst = 0;
    QString m_strAcc;
    std::vector<int> m_vecAccStarts;
    bool m_bAccValid = false;
    bool m_bAccHeard = false; // a screen reader was told of m_strAcc

    COutputFindBar* m_pFindBar = nullptr;
};
