#pragma once
// The output pane's find bar: a line along the pane's bottom edge with the
// text to find, a case toggle and a regular-expression toggle. Finding is
// incremental and runs through the whole log on a thread of its own; the
// "N of M" count grows while it runs. Every match in view is highlighted and
// the current one selected. Enter and Shift+Enter step to the next and
// previous match anywhere in the log (wrapping around), Esc closes the bar
// and gives the focus back to the pane.
#include "log/LogSearch.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <vector>

class CMsgOutPut;
class QCheckBox;
class QLabel;
class QLineEdit;

class COutputFindBar : public QWidget
{
    Q_OBJECT
public:
    explicit COutputFindBar(CMsgOutPut* pPane);

    void Open();
    void Close();
    // Selects the next (or previous) match from the current one; FALSE when
    // none is found yet.
    bool FindNext(bool bForward);

    QLineEdit* Edit() const { return m_pEdit; }
    QCheckBox* CaseToggle() const { return m_pCase; }
    QCheckBox* RegexToggle() const { return m_pRegex; }
    QString Status() const;
    bool IsSearching() const;

    // The matches the pane highlights in a line: none while the bar is closed.
    std::vector<CLogSearch::CMATCH> MatchesInLine(std::int64_t nLine) const;
    // The log grew or started anew.
    void OnLogChanged();

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void Restart();
    void OnTick();
    bool SelectMatch(std::int64_t nIndex);
    void UpdateStatus();

    CMsgOutPut* const m_pPane;
    QLineEdit* m_pEdit;
    QCheckBox* m_pCase;
    QCheckBox* m_pRegex;
    QLabel* m_pStatus;
    QTimer m_tick;
    QString m_strError;
    std::int64_t m_nCurrent = -1;   // index of the selected match
    bool m_bWantFirst = false;      // select the first match from the caret once found
    std::int64_t m_nFromLine = 0;
    int m_nFromColumn = 0;
};
