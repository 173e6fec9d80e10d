#pragma once
// Small helpers shared by the tests.
#include "platform/debug_output.h"

#include <mutex>
#include <string>
#include <vector>

// Catches every line of the debug output channel while it lives.
class DebugCapture
{
public:
    DebugCapture()
    {
        SetDebugOutputSink([this](const std::string& s) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_lines.push_back(s);
        });
    }
    ~DebugCapture() { SetDebugOutputSink({}); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// Writes a file (creating parent directories) and optionally marks it executable.
bool WriteTextFile(const std::string& strPath, const std::string& strContent, bool bExecutable = false);
std::string ReadTextFile(const std::string& strPath);
