#pragma once
// The per-user base directories of the desktop's base directory rules, where
// a program keeps its configuration, its state and its cache. A variable that
// is unset, empty or holds a relative path counts as unset, as the rules say
// (a relative one would point into whatever directory the program happens to
// start in); its default under the user's home directory is used instead.
// The home directory is $HOME when that is absolute, else the one the user
// database names. Paths come without a trailing slash; empty when no home
// directory can be found.
#include <string>

// $XDG_CONFIG_HOME, else ~/.config: what the user chose.
std::string UserConfigHome();

// $XDG_STATE_HOME, else ~/.local/state: what the program remembers between
// runs that is no choice of the user's (window sizes).
std::string UserStateHome();

// $XDG_CACHE_HOME, else ~/.cache: what may be thrown away.
std::string UserCacheHome();
