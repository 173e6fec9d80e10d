// Feeds arbitrary output to the build's log in arbitrary pieces, with lines
// of the tool's own between them, and checks what the view relies on: the
// index counts every line feed, no escape code or carriage return is ever
// shown, the spans of a line cover its text in order, a line read from any
// place through the index is the line read from the start, and the style of
// a line read alone is the style it has when read in sequence.
#include "log/LogFile.h"
#include "log/LogIndex.h"
#include "log/LogReader.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

#define Check(bHolds) \
    do { \
        if (!(bHolds)) { \
            std::fprintf(stderr, "broken: %s (line %d)\n", #bHolds, __LINE__); \
            std::abort(); \
        } \
    } while (false)

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t nSize)
{
    static CLogFile* pFile = nullptr;
    static CLogIndex* pIndex = nullptr;
    if (!pFile) {
        pFile = new CLogFile;
        pIndex = new CLogIndex(*pFile);
        pFile->SetGrowthListener([] { pIndex->Wake(); });
    }
    pFile->Reset(std::string(), std::string()); // in memory: nothing on disk
    pFile->SetMemoryLimit(1 << 30);
    pIndex->Restart();
    const std::int64_t nStart = 0; // the first line says why the log is in memory
    // The first byte decides the pieces' lengths; every 0xFF byte is a note.
    size_t nPiece = nSize > 0 ? 1 + pData[0] % 17 : 1;
    for (size_t i = nSize > 0 ? 1 : 0; i < nSize;) {
        const size_t n = std::min(nPiece, nSize - i);
        const char* p = reinterpret_cast<const char*>(pData + i);
        const char* pNote = static_cast<const char*>(std::memchr(p, 0xFF, n));
        if (pNote) {
            pFile->Append(p, static_cast<size_t>(pNote - p));
            pFile->AppendToolLine(QStringLiteral("note"));
            i += static_cast<size_t>(pNote - p) + 1;
        } else {
            pFile->Append(p, n);
            i += n;
        }
        nPiece = 1 + (nPiece * 7 + 3) % 23;
    }
    Check(pIndex->WaitIndexed(pFile->Size(), 10000));
    std::string strBytes;
    pFile->Read(nStart, static_cast<size_t>(pFile->Size() - nStart), strBytes);
    Check(pIndex->LineCount() == static_cast<std::int64_t>(std::count(strBytes.begin(), strBytes.end(), '\n')) + 1);

    std::vector<CLOGLINE> lines;
    CLogReader reader(*pFile, *pIndex);
    reader.ForEachLine(0, [&](const CLOGLINE& line) {
        lines.push_back(line);
        return true;
    });
    Check(static_cast<std::int64_t>(lines.size()) == pIndex->LineCount());
    for (size_t n = 0; n < lines.size(); ++n) {
        const CLOGLINE& line = lines[n];
        Check(line.nLine == static_cast<std::int64_t>(n));
        Check(!line.strText.contains(QChar(0x1B)) && !line.strText.contains(QLatin1Char('\r')) && !line.strText.contains(QLatin1Char('\n')));
        int nAt = 0;
        for (const CLOGSPAN& span : line.vecSpans) {
            Check(span.nFrom == nAt && span.nTo > span.nFrom);
            nAt = span.nTo;
        }
        Check(nAt == line.strText.size());
    }
    // Any line read on its own is the same.
    for (size_t n = 0; n < lines.size(); n += 1 + lines.size() / 16) {
        std::vector<CLOGLINE> one;
        reader.Lines(static_cast<std::int64_t>(n), 1, one);
        Check(one.size() == 1 && one[0].strText == lines[n].strText && one[0].vecSpans.size() == lines[n].vecSpans.size());
        for (size_t k = 0; k < one[0].vecSpans.size(); ++k)
            Check(one[0].vecSpans[k].style == lines[n].vecSpans[k].style);
    }
    return 0;
}
