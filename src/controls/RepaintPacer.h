#pragma once
// Paints a widget at most once per frame while changes stream in. A build of
// trivial steps changes the list every millisecond or so; painting it each
// time would cost more than the steps themselves, and no one sees more than
// a frame anyway.
//
// Hold() is called before a change: when the watched widget was painted less
// than a frame ago, updates of the held widgets are switched off until the
// frame is over, so the change (and every one after it in that frame) marks
// nothing; switching them on again repaints the held widgets whole, once.
// A change after a quiet frame is painted at the next pass as usual.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;

class CRepaintPacer : public QObject
{
public:
    static constexpr int kFrameMs = 16;

    // pPainted is the widget whose paint events are watched; held are the
    // widgets whose updates are switched off (pPainted among them, with
    // whatever else the same changes repaint, such as scroll bars).
    CRepaintPacer(QWidget* pPainted, std::vector<QWidget*> held, int nFrameMs = kFrameMs);

    void Hold();
    // TRUE while updates are switched off.
    bool IsHeld() const { return m_bHeld; }

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private:
    void Release();
    void SetUpdatesEnabled(bool bEnabled);

    QWidget* const m_pPainted;
    const int m_nFrameMs;
    std::vector<QPointer<QWidget>> m_held;
    QElapsedTimer m_lastPaint;
    bool m_bHeld = false;
};
