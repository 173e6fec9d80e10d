#pragma once
// The pane's keys that work wherever the focus is in the window: F4 and
// Shift+F4 step to the next and previous error location, Ctrl+E to the
// build's first error. Each unfolds Details first when it is folded, so the
// location is seen.
class CMsgOutPut;
class QAbstractButton;
class QWidget;

void InstallPaneKeys(QWidget* pWindow, CMsgOutPut* pPane, QAbstractButton* pDetails);
