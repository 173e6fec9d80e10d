#pragma once
// The developer's diagnostic channel. Lines written here are never shown to the
// user; the text is passed on unchanged (it carries its own line breaks).
#include <functional>
#include <string>

void DebugOutput(const char* pszText);

// Tests catch the channel: while a sink is installed every line goes to it
// instead of the default destination. Pass an empty function to restore it.
void SetDebugOutputSink(std::function<void(const std::string&)> sink);
