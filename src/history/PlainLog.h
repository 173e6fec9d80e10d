#pragma once
// A kept log as plain text, for `forgekit --log` without --raw: the bytes as
// received, with terminal control sequences taken out (CSI, OSC and the
// two-byte escapes), a carriage return that is not part of a line end
// starting its line again (a progress line shows its last state), and a
// backspace shown as a space, as the pane shows it. Everything else,
// invalid UTF-8 included, passes unchanged.
#include <string>

std::string PlainLogText(const std::string& strRaw);
