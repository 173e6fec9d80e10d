#pragma once
// The developer's diagnostic channel. Lines written here are never shown to
// the user: they reach standard error only when FORGEKIT_DEBUG=1 is set in
// the environment, each on a line of its own (the line breaks a text starts
// with, a debugger's habit, are left out there, and one ends it).
#include <functional>
#include <string>

void DebugOutput(const char* pszText);

// Tests catch the channel: while a sink is installed every text goes to it,
// unchanged, instead of the default destination. Pass an empty function to
// restore it.
void SetDebugOutputSink(std::function<void(const std::string&)> sink);
