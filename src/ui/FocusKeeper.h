#pragma once
// Remembers which widget of a window has the keyboard focus and gives it back
// when the keeper goes out of scope: a build disables the list and the
// buttons, and Qt passes the focus on each time, so without this the user
// ends a build with the focus on whatever came next in the tab order.
#include <QPointer>
#include <QWidget>

class CFocusKeeper
{
public:
    // pFallback takes the focus when the remembered widget can no longer have
    // it (gone, hidden, disabled, no focus policy) or none had it.
    CFocusKeeper(QWidget* pWindow, QWidget* pFallback);
    ~CFocusKeeper();
    CFocusKeeper(const CFocusKeeper&) = delete;
    CFocusKeeper& operator=(const CFocusKeeper&) = delete;

private:
    QPointer<QWidget> m_pWindow;
    QPointer<QWidget> m_pFocus;
    QPointer<QWidget> m_pFallback;
};
