#pragma once
// The output pane: a plain multi-line text control that shows what a build
// produces. Text enters only through AppendText; the user may read, select,
// copy and type, but only the arrow keys of the navigation keys work.
#include "exec/BuildOutput.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QString>

class CMsgOutPut : public QPlainTextEdit, public IBuildOutput
{
    Q_OBJECT
public:
    // The limit a fresh pane starts with, as the platform's edit control does;
    // the build sequence raises it before every step.
    static constexpr int kDefaultLimitText = 32767;

    explicit CMsgOutPut(QWidget* pParent = nullptr);

    // The most characters the pane holds; text that no longer fits is not
    // inserted. A value of 0 or less means as many as can be held.
    void SetLimitText(int nMax);
    int GetLimitText() const override { return m_nLimitText; }

    // Length of the pane's text in characters, without copying the text.
    int GetTextLength() const override;

    // The text-append procedure: caret to the end, caret into view, insert
    // without undo, scroll down to the last line. "\r\n" and "\n" both become
    // one line break; carriage returns never reach the pane. Costs O(size of
    // the text added). User-interface thread only.
    void AppendText(const QString& strText) override;

    // One line of the tool's own (a step's header, a build's summary) on a
    // line of its own, in bold, so it stands apart from what the children
    // wrote. Not held to the limit. A copy takes it as plain text.
    void AppendNote(const QString& strLine);

protected:
    bool event(QEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    // Copy and drag give plain text only, without the notes' bold.
    QMimeData* createMimeDataFromSelection() const override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    void HoldRepaintAfterAppend();
    void ReleaseRepaint();
    void SetRepaintEnabled(bool bEnabled);

    int m_nLimitText = kDefaultLimitText;
    QElapsedTimer m_lastPaint;
    bool m_bRepaintHeld = false;
};
