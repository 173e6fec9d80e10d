#pragma once
// What the tool remembers per user between runs, apart from any build script:
// the main dialog's size, which is state, not a choice, and so is kept in
// $XDG_STATE_HOME/forgekit/window.conf (~/.local/state/forgekit/window.conf
// without it, or when it is relative). Earlier versions kept it in the
// configuration directory ($XDG_CONFIG_HOME/Forgekit/Forgekit.conf); a size
// found there is read once, moved to the state file and removed from the old
// one. Nothing about a project is kept, and no build script holds these values.
#include <QSize>
#include <QString>

// The main dialog's size as last left, unfolded: width and the height it has
// with " Details" ticked. An invalid size when none is kept or the kept value
// is not a size.
QSize LoadMainDialogSize();

// Keeps the size for the next start; an invalid size removes the entry, so a
// window left at its default size keeps nothing.
void SaveMainDialogSize(const QSize& size);

// The state file and the old settings file, for the manual and the tests;
// empty when no home directory can be found.
QString WindowStatePath();
QString OldSettingsPath();
