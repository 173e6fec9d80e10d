#pragma once
// The output pane: shows what a build produces, in the colours its programs
// asked for, and keeps the newest text under its limit. The text lives in a
// line store; the pane paints only the lines in view, at most once per frame,
// so a flood of output costs little more than reading it.
//
// The user may read, select, copy and type; of the navigation keys only the
// four arrows work. Ctrl+F finds, Ctrl+S saves the whole output of the build,
// F4 and Shift+F4 step through error locations, which a click opens.
#include "exec/BuildOutput.h"
#include "ui/OutputStore.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QFont>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

class COutputFindBar;
class COutputSpool;
struct CDIAGNOSTICLINK;

class CMsgOutPut : public QAbstractScrollArea, public IBuildOutput
{
    Q_OBJECT
public:
    // The limit a fresh pane starts with, as the platform's edit control does;
    // the build sequence raises it before every step.
    static constexpr int kDefaultLimitText = 32767;

    // What wrote a text: a build step, or the tool itself (headers, summaries,
    // its own messages), which shows in a style of its own.
    enum EOutputStyle { kOutputStep, kOutputTool };

    explicit CMsgOutPut(QWidget* pParent = nullptr);
    ~CMsgOutPut() override;

    // The most characters the pane holds; beyond it the oldest lines leave
    // and a line at the top says how many. 0 or less: as many as can be held.
    void SetLimitText(int nMax);
    int GetLimitText() const { return m_store.Limit(); }

    // Length of the pane's text in characters, without copying the text.
    int GetTextLength() const { return m_store.Length(); }

    // The text-append procedure: the text goes to the end, wherever the caret
    // is; the view follows it while it shows the end. Escape codes, "\r" and
    // "\r\n" are read as a terminal reads them. Costs O(size of the text
    // added). User-interface thread only.
    void AppendText(const QString& strText) override;
    void AppendText(const QString& strText, EOutputStyle eStyle);
    // One line of the tool's own (a step's header, a build's summary) on a
    // line of its own, in bold, so it stands apart from what the children
    // wrote; copied and saved as plain text.
    void AppendNote(const QString& strLine);

    // Empties the pane and forgets the saved output of the last build.
    void clear();
    // The pane's text as the user sees and copies it.
    QString toPlainText() const { return m_store.Text(); }

    // Caret and selection as offsets of toPlainText(); the caret is at
    // nPosition, the selection runs from nAnchor to it.
    int CaretPosition() const;
    int SelectionAnchor() const;
    void SetSelection(int nAnchor, int nPosition);
    QString SelectedText() const;

    // Where a character is painted, in viewport coordinates; the offset of
    // the character at a viewport point.
    QRect CharacterRect(int nOffset) const;
    int OffsetAt(const QPoint& point) const;
    // Scrolls so the character at the offset is in view.
    void EnsureVisible(int nOffset);

    // Writes the whole output of the build since the last clear(), also what
    // left the pane, as plain UTF-8 text. FALSE when the file cannot be written.
    bool SaveOutput(const QString& strPath, QString* pstrError = nullptr);

    // Moves to the next (or previous) error location and selects it; FALSE
    // when the pane shows none.
    bool GoToLink(bool bForward);
    // Opens the error location at the offset; FALSE when there is none.
    bool OpenLinkAt(int nOffset);

    COutputFindBar* FindBar() const { return m_pFindBar; }
    const COutputStore& Store() const { return m_store; }

signals:
    // After every change of the text (appends, edits, clear).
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

    // A place in the text: a line of the store (-1: the marker line) and a
    // column in it. Lines keep their numbers while older ones leave.
    struct CPOS
    {
        std::int64_t nLine = 0;
        int nColumn = 0;
    };

    // Widths of characters in one font, measured once each.
    struct CADVANCES
    {
        QFont font;
        std::vector<float> vecWidth;
        float Width(char16_t ch);
    };

    // After the store changed: caret, scroll position and frame. bFollow: the
    // view showed the end; bCaretAtEnd: the caret was there, unselected.
    void AfterTextChange(bool bFollow, bool bCaretAtEnd, std::int64_t nOldFirst, bool bOldMarker);
    void ScheduleFrame();
    void OnFrame();
    void UpdateVerticalRange();
    // bFrame: called by a frame while output comes, which may reuse the
    // last measure of a long last line.
    void UpdateHorizontalRange(bool bFrame = false);
    qreal LastRowWidth(bool bFrame);
    void HoldScrollBarUpdates(bool bHold);
    void ResetMetrics();

    int RowOf(const CPOS& pos) const;
    CPOS PosOfRow(int nRow, int nColumn) const;
    CPOS PosOfOffset(int nOffset) const;
    int OffsetOf(const CPOS& pos) const;
    CPOS ClampPos(CPOS pos) const;
    int RowHeight() const { return m_nRowHeight; }
    int VisibleRows() const;

    CADVANCES& Advances(const CTextStyle& style);
    // Calls f(column, x, width, style) for the characters of a row from its
    // start while f returns true; returns the x reached.
    template <typename F>
    qreal WalkRow(int nRow, F&& f);
    // The x position of a column of a row, from the start of the line.
    qreal XOfColumn(int nRow, int nColumn);
    int ColumnAtX(int nRow, qreal x);
    qreal RowWidth(int nRow);
    CPOS PosAtPoint(const QPoint& point);

    void PaintRow(QPainter& painter, int nRow, int nY, const QRect& rcUpdate);
    // A colour of a style as painted; bOwnBackground: the text stands on a
    // background the program chose.
    QColor ResolveColour(std::uint32_t nColour, bool bForeground, bool bOwnBackground) const;

    void MoveCaret(const CPOS& pos, bool bKeepAnchor);
    void MoveHorizontally(int nDelta, bool bKeepAnchor);
    void MoveVertically(int nDelta, bool bKeepAnchor);
    void InsertAtCaret(const QString& strText);
    bool RemoveSelection();
    void Backspace();
    void CopySelection();
    void EnsureCaretVisible();
    void RestartCaretBlink();
    void UpdateCaret();

    const std::vector<CDIAGNOSTICLINK>& LinksOfRow(int nRow);
    void OpenLink(const CDIAGNOSTICLINK& link);
    QString BaseDirectoryOfLine(std::int64_t nLine) const;
    void NoteBaseDirectory();

    void OpenFindBar();
    void LayoutFindBar();
    void SaveWithDialog();

    COutputStore m_store;
    std::unique_ptr<COutputSpool> m_pSpool;
    CPOS m_caret;
    CPOS m_anchor;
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
    qreal m_dMaxWidth = 0; // the widest row shown since the last clear

    QTimer m_frameTimer;
    QTimer m_settleTimer;            // measures a long last line once output rests
    std::int64_t m_nLastRowLine = -2;
    int m_nLastRowLength = 0;
    qreal m_dLastRowWidth = 0;
    QElapsedTimer m_lastFrame;
    bool m_bScrollBarsHeld = false;
    bool m_bInAppend = false;
    QString* m_pAccessibleEvicted = nullptr; // collects lines that leave during an append

    // Error locations of the rows in view, found when first painted.
    struct CLINKCACHE;
    std::unique_ptr<CLINKCACHE> m_pLinks;
    std::vector<std::pair<std::int64_t, QString>> m_vecBaseDirs; // first line, directory

    COutputFindBar* m_pFindBar = nullptr;
};
