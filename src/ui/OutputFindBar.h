#pragma once
// The output pane's find bar: a line along the pane's bottom edge with the
// text to find. Finding is incremental and ignores case; every match in view
// is highlighted and the current one selected. Enter and Shift+Enter step to
// the next and previous match (wrapping around), Esc closes the bar and
// gives the focus back to the pane.
#include <QString>
#include <QWidget>

class CMsgOutPut;
class QLabel;
class QLineEdit;

class COutputFindBar : public QWidget
{
    Q_OBJECT
public:
    explicit COutputFindBar(CMsgOutPut* pPane);

    void Open();
    void Close();
    // Selects the next (or previous) match from the caret; FALSE when none.
    bool FindNext(bool bForward);

    // What is searched for while the bar is open; empty otherwise.
    QString Needle() const;
    QLineEdit* Edit() const { return m_pEdit; }
    QString Status() const;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void OnTextEdited();
    // Selects the first match at or after nFrom (forward) or at or before it.
    bool Search(int nFrom, bool bForward);
    void UpdateStatus(int nCurrent);

    CMsgOutPut* const m_pPane;
    QLineEdit* m_pEdit;
    QLabel* m_pStatus;
};
