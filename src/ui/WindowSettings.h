#pragma once
// What the tool keeps per user, apart from any build script: the settings
// file in the desktop's usual place ($XDG_CONFIG_HOME/Forgekit/Forgekit.conf,
// ~/.config/Forgekit/Forgekit.conf without it). Nothing about a project is
// kept there, and no build script ever holds these values.
#include <QSize>

// The main dialog's size as last left, unfolded: width and the height it has
// with " Details" ticked. An invalid size when none is kept or the kept value
// is not a size.
QSize LoadMainDialogSize();

// Keeps the size for the next start; an invalid size removes the entry, so a
// window left at its default size keeps nothing.
void SaveMainDialogSize(const QSize& size);
