#pragma once
// The tool's own state directory: "forgekit" in the user's state home
// (user_dirs.h: $XDG_STATE_HOME when it is absolute, else ~/.local/state).
// Empty when there is no home at all. Nothing is created here.
#include <string>

std::string StateDirectory();
