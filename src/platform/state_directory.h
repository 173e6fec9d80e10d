#pragma once
// The user's state directory of the tool: $XDG_STATE_HOME/forgekit when
// XDG_STATE_HOME is an absolute path (a relative one is ignored, as the base
// directory rules say), otherwise ~/.local/state/forgekit, the home taken
// from HOME or, without an absolute one, from the user database. Empty when
// there is no home at all. Nothing is created here.
#include <string>

std::string StateDirectory();
