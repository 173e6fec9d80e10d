#pragma once
// How the desktop knows the tool's window: by the application id, which is
// the name of its desktop entry and icon. On Wayland the window's app id is
// the desktop file name; on X11 docks match the entry's StartupWMClass with
// the window's WM_CLASS, whose instance part Qt takes from RESOURCE_NAME.
#include <QString>

// "org.forgekit.Forgekit".
extern const char* const kDesktopAppId;

// Before the QApplication is made: the X11 instance name, unless the user
// gave one (RESOURCE_NAME, or Qt's -name option in args).
void PrepareDesktopIdentity(int argc, char** argv);

// Once the QApplication exists: the desktop file name, for the Wayland app
// id, the notices and the start-up notification.
void ApplyDesktopIdentity();
