#pragma once
// Tells a user who has turned to another window that a build is over: the
// window asks for attention (the window manager marks it, e.g. in the task
// bar) and the desktop shows a notice with the project's name and the
// build's summary. A user who is looking at the window gets neither.
#include "platform/basic_types.h"

#include <QString>

class QWidget;

// Called once when a build has ended. Nothing happens while pWindow is the
// active window; otherwise it is alerted and the desktop notice is handed on
// (a desktop without notification service or session bus shows none, and
// nothing is printed). TRUE when notice was given.
BOOL NoticeBuildEnded(QWidget* pWindow, const QString& strProject, const QString& strSummary);

// The call that asks for a window's attention, QApplication::alert unless a
// test puts its own in place. Null puts QApplication::alert back. Returns the
// one that was in place.
typedef void (*PFNALERTWINDOW)(QWidget* pWindow);
PFNALERTWINDOW SetAlertWindowHook(PFNALERTWINDOW pfnAlert);
