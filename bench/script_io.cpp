// Reads a build script of 5,000 items and writes 5,000 selections back into it, and
// compares both with doing the same work one file scan per value, in the same run.
#include "platform/environment.h"
#include "platform/profile_file.h"
#include "script/BuildScript.h"
#include "script/IniFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const int kItems = 5000;
// An odd count gives Median a true middle value.
const int kRepeats = 5;
// Each baseline median is multiplied by kItems / kBaselineItems, 5000 / 100 = 50, to stand for the
// full script.
const int kBaselineItems = 100;  // the one-scan-per-value baselines run on this many, then scale

// The steady clock cannot be set back, so a change of the system time does not distort an
// interval.
double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Calls run kRepeats times on whatever state the call before left, so run must be repeatable. The
// lambda is copied in, but those in main capture by reference, so their results reach main.
template <typename F>
double Median(F run)
{
    std::vector<double> times;
    for (int i = 0; i < kRepeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(Seconds(start));
    }
    std::sort(times.begin(), times.end());
    // With five times the index is 5 / 2 = 2, the third smallest, so one slow outlier does not
    // move the figure.
    return times[times.size() / 2];
}

std::string MakeScript(int nItems)
{
    std::string strText = "[Common]\r\nProject=Bench\r\nAuthor=Bench\r\nItems=" + std::to_string(nItems) +
                          "\r\nBaseDir=/tmp/bench\r\nIncDir=%basedir%/include\r\n\r\n";
    // Sections count from 1; odd items start as "yes", even ones as "no".
    for (int n = 1; n <= nItems; ++n) {
        const std::string strN = std::to_string(n);
        strText += "[Item" + strN + "]\r\nComponent=Target " + strN + "\r\nComments=Builds part " + strN +
                   " of the bench project\r\nCommand=%BaseDir%/make.sh -C src/part" + strN + " all\r\nSelect=" +
                   (n % 2 ? "yes" : "no") + "\r\n\r\n";
    }
    return strText;
}

bool WriteFile(const std::string& strPath, const std::string& strText)
{
    FILE* pFile = std::fopen(strPath.c_str(), "wb");
    if (!pFile)
        return false;
    const bool bOk = std::fwrite(strText.data(), 1, strText.size(), pFile) == strText.size();
    // fclose comes first in the condition so the file is closed even after a short write; it also
    // reports a failure to flush buffered data.
    return std::fclose(pFile) == 0 && bOk;
}

} // namespace

int main()
{
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char szDir[] = "/tmp/forgekit-bench-XXXXXX";
    if (!::mkdtemp(szDir)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string strOldDir = GetCurrentDirectoryPath();
    SetCurrentDirectoryPath(szDir);
    const std::string strScript = std::string(szDir) + "/Forgekit.ini";
    const std::string strText = MakeScript(kItems);
    if (!WriteFile(strScript, strText)) {
        std::perror("write");
        return 1;
    }
    std::printf("script: %d items, %zu bytes\n", kItems, strText.size());

    CBuildScript script;
    const double dRead = Median([&] { script.Read(); });
    // This follows five reads into the same object, so it would also catch items piling up from
    // one Read to the next.
    if (script.m_Items.size() != static_cast<size_t>(kItems)) {
        std::fprintf(stderr, "read %zu items, expected %d\n", script.m_Items.size(), kItems);
        return 1;
    }

    // The same values, each through its own scan of the file.
    const double dReadPerValue = Median([&] {
        // One timed run makes 100 * 4 = 400 lookups, scaled to the 20,000 values of 5,000 items.
        char szBuffer[255];
        for (int n = 1; n <= kBaselineItems; ++n) {
            const std::string strSection = "Item" + std::to_string(n);
            for (const char* pszKey : {"Component", "Comments", "Command", "Select"})
                GetProfileString(strSection.c_str(), pszKey, "", szBuffer, sizeof(szBuffer), strScript.c_str());
        }
    }) * kItems / kBaselineItems;

    std::vector<std::pair<std::string, std::string>> selections;
    // Indexes 0, 3, 6 and so on get "no". Set against the alternating values of MakeScript, about
    // half the selections differ from the original script.
    for (size_t i = 0; i < script.m_Items.size(); ++i)
        selections.emplace_back(script.ItemSection(i), i % 3 ? "yes" : "no");
    bool bWritten = true;
    // WriteSelections stands left of && so that it still runs after an earlier failure, and one
    // failed repeat keeps bWritten false.
    const double dWrite = Median([&] { bWritten = script.WriteSelections(selections) && bWritten; });

    const double dWritePerValue = Median([&] {
        for (int i = 0; i < kBaselineItems; ++i) {
            CIniFile ini;
            ini.SetPath(script.m_strPath);
            ini.WriteString(selections[i].first.c_str(), "Select", selections[i].second.c_str());
        }
    }) * kItems / kBaselineItems;

    std::printf("read, one scan (CBuildScript::Read):          %9.2f ms\n", dRead * 1e3);
    std::printf("read, one scan per value (scaled from %d):   %9.2f ms   ratio %.1fx\n", kBaselineItems,
                dReadPerValue * 1e3, dReadPerValue / dRead);
    std::printf("write %d ticks, one replace (WriteSelections): %7.2f ms%s\n", kItems, dWrite * 1e3,
                bWritten ? "" : "   (FAILED)");
    std::printf("write one WriteString per tick (scaled from %d): %9.2f ms   ratio %.1fx\n", kBaselineItems,
                dWritePerValue * 1e3, dWritePerValue / dWrite);

    ::unlink(strScript.c_str());
    // rmdir removes only an empty directory, so the script is unlinked first.
    SetCurrentDirectoryPath(strOldDir.c_str());
    ::rmdir(szDir);
    return bWritten ? 0 : 1;
}
