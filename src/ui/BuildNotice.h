#pragma once
// Tells a user who has turned to another window that a build is over: the
// window asks for attention (the window manager marks it, e.g. in the task
// bar) and, for a build that failed or took a while, the desktop shows a
// notice with the project's name and the build's summary. Clicking the
// notice brings the window back; the notice of the next build takes the
// place of this one. A user who is looking at the window gets neither.
#include "exec/BuildEngine.h"
#include "platform/basic_types.h"

#include <QString>

class QWidget;

// The seconds a build that succeeded must have taken for a notice:
// FORGEKIT_NOTIFY_AFTER when it is a number of seconds of 0 or more (0: every
// build), else 10.
double NoticeThresholdSeconds();

// TRUE for a build worth a notice: one in which a step failed (not one the
// user stopped), or one that took at least dThreshold seconds.
bool BuildDeservesNotice(const BUILDSUMMARY& summary, double dThreshold);

// Called once when a build has ended. Nothing happens while pWindow is the
// active window; otherwise it is alerted, and when the build deserves it the
// desktop notice is handed on (a desktop without notification service or
// session bus shows none, and nothing is printed). TRUE when a notice was
// handed on.
BOOL NoticeBuildEnded(QWidget* pWindow, const QString& strProject, const BUILDSUMMARY& summary);

// The call that asks for a window's attention, QApplication::alert unless a
// test puts its own in place. Null puts QApplication::alert back. Returns the
// one that was in place.
typedef void (*PFNALERTWINDOW)(QWidget* pWindow);
PFNALERTWINDOW SetAlertWindowHook(PFNALERTWINDOW pfnAlert);
