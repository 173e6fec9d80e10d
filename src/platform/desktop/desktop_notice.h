#pragma once
// A notice on the user's desktop: a short message that the desktop shows
// apart from any window, for a user who is looking elsewhere. One function;
// the way to the desktop is the implementation's business.
#include "platform/basic_types.h"

#include <string>

struct DESKTOPNOTICE
{
    std::string strApplication;  // the program's name as people know it
    std::string strIcon;         // an icon name of the desktop's icon theme; may be empty
    std::string strDesktopEntry; // the program's desktop entry, without ".desktop"; may be empty
    std::string strSummary;      // the notice's one-line title
    std::string strBody;         // the text below it; may be empty
};

// Hands the notice to the desktop's notification service and returns at once,
// without waiting for the service or for an answer. TRUE when it was handed
// on; FALSE when there is no desktop session to hand it to. A session without
// a notification service drops it. Writes nothing to any output, whatever
// becomes of the notice. User-interface thread only.
BOOL ShowDesktopNotice(const DESKTOPNOTICE& notice);
