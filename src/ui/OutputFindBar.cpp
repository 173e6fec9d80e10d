/*
 * Drives an incremental search of the pane's log and shows its progress. An edit or a toggle calls
 * Restart(), which notes where the selection starts and starts the pane's CLogSearch; a timer then
 * polls it through OnTick() until it ends. SelectMatch() turns a match into the pane's selection,
 * and m_nCurrent remembers its index for FindNext() and the status text. OnLogChanged() repeats a
 * finished search when the log has more lines than it read.
 */
#include "ui/OutputFindBar.h"

#include "ui/MsgOutPut.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

COutputFindBar::COutputFindBar(CMsgOutPut* pPane)
    : QWidget(pPane)
    , m_pPane(pPane)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* pLayout = new QHBoxLayout(this);
    pLayout->setContentsMargins(2, 1, 2, 1);
    pLayout->setSpacing(4);
    auto* pLabel = new QLabel(QStringLiteral("Find:"), this);
    m_pEdit = new QLineEdit(this);
    m_pEdit->setAccessibleName(QStringLiteral("Find in the build output"));
    pLabel->setBuddy(m_pEdit);
    m_pCase = new QCheckBox(QStringLiteral("Match case"), this);
    m_pRegex = new QCheckBox(QStringLiteral("Regular expression"), this);
    // Clicking a toggle leaves the focus in the edit, where the event filter handles Enter and
    // Esc.
    m_pCase->setFocusPolicy(Qt::TabFocus);
    m_pRegex->setFocusPolicy(Qt::TabFocus);
    m_pStatus = new QLabel(this);
    pLayout->addWidget(pLabel);
    pLayout->addWidget(m_pEdit, 1);
    pLayout->addWidget(m_pCase);
    pLayout->addWidget(m_pRegex);
    pLayout->addWidget(m_pStatus);
    m_pEdit->installEventFilter(this);
    // textEdited is not emitted by setText(), so Open() can fill in the selected text and then
    // call Restart() once itself.
    connect(m_pEdit, &QLineEdit::textEdited, this, &COutputFindBar::Restart);
    connect(m_pCase, &QCheckBox::toggled, this, &COutputFindBar::Restart);
    connect(m_pRegex, &QCheckBox::toggled, this, &COutputFindBar::Restart);
    m_tick.setInterval(50);
    connect(&m_tick, &QTimer::timeout, this, &COutputFindBar::OnTick);
    // Hidden explicitly, so that showing the pane does not show the bar and isHidden() can stand
    // for "closed" below.
    hide();
}

QString COutputFindBar::Status() const
{
    return m_pStatus->text();
}

bool COutputFindBar::IsSearching() const
{
    return m_pPane->Search().IsRunning();
}

void COutputFindBar::Open()
{
    show();
    m_pPane->LayoutFindBar();
    // What is selected is what the user most likely looks for.
    const QString strSelected = m_pPane->SelectedText();
    if (!strSelected.isEmpty() && !strSelected.contains(QLatin1Char('\n')))
        m_pEdit->setText(strSelected);
    m_pEdit->selectAll();
    m_pEdit->setFocus(Qt::ShortcutFocusReason);
    Restart();
}

void COutputFindBar::Close()
{
    m_pPane->Search().Stop();
    m_tick.stop();
    // Hidden before the viewport repaints, because MatchesInLine() gives no highlights once the
    // bar is hidden.
    hide();
    m_pPane->LayoutFindBar();
    m_pPane->setFocus(Qt::OtherFocusReason);
    m_pPane->viewport()->update();
}

void COutputFindBar::Restart()
{
    // The search position is the selection's start, not the caret, so typing on can keep the same
    // match: with "er" selected at columns 4 to 6, "err" is looked for from column 4 again.
    const CLOGPOS from = std::min(m_pPane->Anchor(), m_pPane->Caret());
    m_nFromLine = from.nLine;
    m_nFromColumn = from.nColumn;
    m_nCurrent = -1;
    m_bWantFirst = !m_pEdit->text().isEmpty();
    m_pPane->Search().Start(m_pEdit->text(), m_pCase->isChecked(), m_pRegex->isChecked(), &m_strError);
    m_tick.start();
    OnTick();
}

void COutputFindBar::OnTick()
{
    CLogSearch& search = m_pPane->Search();
    // Read once, before the matches. Asked afterwards, a search that ended in between could look
    // finished without its last matches having been considered, and the wrap to match 0 would be
    // wrong.
    const bool bRunning = search.IsRunning();
    if (m_bWantFirst) {
        // Incremental: the first match from where the selection starts, or
        // once the whole log has been read, the first one of all.
        const std::int64_t nAt = search.IndexAtOrAfter(m_nFromLine, m_nFromColumn);
        if (nAt >= 0 || (!bRunning && search.Count() > 0)) {
            m_bWantFirst = false;
            SelectMatch(nAt >= 0 ? nAt : 0);
        }
    }
    if (!bRunning)
        m_tick.stop();
    UpdateStatus();
    m_pPane->viewport()->update();
}

bool COutputFindBar::SelectMatch(std::int64_t nIndex)
{
    CLogSearch::CMATCH match;
    if (!m_pPane->Search().MatchAt(nIndex, &match))
        return false;
    m_nCurrent = nIndex;
    const CLOGPOS from { match.nLine, match.nColumn };
    m_pPane->SetSelection(from, CLOGPOS { match.nLine, match.nColumn + match.nLength });
    m_pPane->EnsureVisible(from);
    UpdateStatus();
    return true;
}

bool COutputFindBar::FindNext(bool bForward)
{
    CLogSearch& search = m_pPane->Search();
    // The count may exceed kMaxMatches; stepping wraps within that limit.
    const std::int64_t nKept = std::min<std::int64_t>(search.Count(), static_cast<std::int64_t>(CLogSearch::kMaxMatches));
    if (nKept == 0)
        return false;
    // A step by the user cancels the pending automatic selection, which would otherwise move away
    // from it on a later tick.
    m_bWantFirst = false;
    std::int64_t nNext;
    if (m_nCurrent < 0) {
        const std::int64_t nAt = search.IndexAtOrAfter(m_nFromLine, m_nFromColumn);
        nNext = nAt >= 0 ? nAt : 0;
        // Backward means the match before the starting place: with 5 kept, nNext 0 becomes 4, the
        // last one.
        if (!bForward)
            nNext = (nNext + nKept - 1) % nKept;
    } else {
        // Adding nKept - 1 steps back without a negative operand, for which % would give a
        // negative index.
        nNext = (m_nCurrent + (bForward ? 1 : nKept - 1)) % nKept;
    }
    return SelectMatch(nNext);
}

void COutputFindBar::UpdateStatus()
{
    CLogSearch& search = m_pPane->Search();
    if (m_pEdit->text().isEmpty()) {
        m_pStatus->clear();
        return;
    }
    if (!m_strError.isEmpty()) {
        m_pStatus->setText(m_strError);
        return;
    }
    const std::int64_t nCount = search.Count();
    const QString strMore = search.IsRunning() ? QStringLiteral("…") : QString();
    // The index counts from 0 and the display from 1: m_nCurrent 2 of 120 while running reads "3
    // of 120…".
    if (nCount == 0)
        m_pStatus->setText(search.IsRunning() ? QStringLiteral("Searching…") : QStringLiteral("No matches"));
    else if (m_nCurrent >= 0)
        m_pStatus->setText(QStringLiteral("%1 of %2%3").arg(m_nCurrent + 1).arg(nCount).arg(strMore));
    else
        m_pStatus->setText(QStringLiteral("%1 %2%3").arg(nCount).arg(nCount == 1 ? QStringLiteral("match") : QStringLiteral("matches"), strMore));
}

std::vector<CLogSearch::CMATCH> COutputFindBar::MatchesInLine(std::int64_t nLine) const
{
    if (isHidden() || m_pEdit->text().isEmpty())
        return {};
    return m_pPane->Search().MatchesInLines(nLine, nLine + 1);
}

void COutputFindBar::OnLogChanged()
{
    // A finished search over a log that has since grown is run again, so
    // the count covers what is new.
    if (isHidden() || m_pEdit->text().isEmpty() || m_pPane->Search().IsRunning())
        return;
    if (m_pPane->Search().LinesRead() < m_pPane->LineCount()) {
        const std::int64_t nCurrent = m_nCurrent;
        // Started directly rather than through Restart(), which would drop the current index and
        // ask for a first match again, moving the user's selection.
        m_pPane->Search().Start(m_pEdit->text(), m_pCase->isChecked(), m_pRegex->isChecked(), &m_strError);
        m_nCurrent = nCurrent;
        m_tick.start();
    }
}

bool COutputFindBar::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_pEdit && pEvent->type() == QEvent::KeyPress) {
        auto* pKey = static_cast<QKeyEvent*>(pEvent);
        // Returning true consumes the key, so neither the edit nor the pane behind it acts on it
        // too.
        if (pKey->key() == Qt::Key_Escape) {
            Close();
            return true;
        }
        if (pKey->key() == Qt::Key_Return || pKey->key() == Qt::Key_Enter) {
            FindNext(!(pKey->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QWidget::eventFilter(pWatched, pEvent);
}
