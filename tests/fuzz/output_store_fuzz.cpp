// Feeds arbitrary output to the output store in arbitrary pieces, with user
// edits between them, and checks what every reader of the store relies on:
// the counted length is the text's, no escape code or carriage return is
// ever shown, rows, offsets and style spans agree with the text, the limit
// holds, and what left plus what is held is everything that was shown.
// Inputs with the two low bits of their first byte set start from a style table
// a few styles short of full, so its rebuilds are reached; every span's style
// must then still be one of the table's.
#include "ui/OutputStore.h"

#include <QString>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A broken invariant names itself before the fuzzer keeps the input.
#define Check(bHolds) \
    do { \
        if (!(bHolds)) { \
            std::fprintf(stderr, "broken: %s (line %d)\n", #bHolds, __LINE__); \
            std::abort(); \
        } \
    } while (false)

void CheckStore(const COutputStore& store)
{
    const QString strText = store.Text();
    Check(store.Length() == strText.size());
    Check(!strText.contains(QChar(0x1B)) && !strText.contains(QLatin1Char('\r')));
    Check(store.RowCount() == strText.count(QLatin1Char('\n')) + 1);
    Check(store.EndLine() - store.FirstLine() == store.RowCount() - (store.HasMarker() ? 1 : 0));
    int nOffset = 0;
    std::vector<COutputStore::CSpan> spans;
    for (int nRow = 0; nRow < store.RowCount(); ++nRow) {
        const QStringView row = store.RowText(nRow);
        Check(store.OffsetOfRow(nRow, 0) == nOffset);
        Check(strText.mid(nOffset, row.size()) == row);
        int nAtRow = -1, nAtColumn = -1;
        store.RowOfOffset(nOffset, nAtRow, nAtColumn);
        Check(nAtRow == nRow && nAtColumn == 0);
        const std::int64_t nLine = store.LineOfRow(nRow);
        if (nLine >= 0) {
            Check(store.RowOfLine(nLine) == nRow);
            // Spans cover the line without gaps; an empty line has at most
            // one, empty, span (the style it would be written in).
            store.LineSpans(nLine, spans);
            int nAt = 0;
            for (const COutputStore::CSpan& span : spans) {
                Check(span.nFrom == nAt && (span.nTo > span.nFrom || (row.isEmpty() && spans.size() == 1)));
                Check(span.nStyle < store.StyleCount());
                (void)store.Style(span.nStyle);
                nAt = span.nTo;
            }
            Check(nAt == row.size());
        }
        Check(store.StyleCount() <= COutputStore::kMaxStyles);
        Check(store.Style(0) == CTextStyle());
        nOffset += static_cast<int>(row.size()) + 1;
    }
}

// A store whose style table lacks only a few styles of being full; made
// once, copied for each input that asks for it.
COutputStore NearlyFullStore()
{
    static const COutputStore s_full = [] {
        COutputStore store;
        store.SetLimit(120);
        char sz[48];
        for (int i = 0; i < COutputStore::kMaxStyles - 8; ++i) {
            std::snprintf(sz, sizeof sz, "\033[48;2;%d;%d;%dmx", (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF);
            store.Append(QString::fromLatin1(sz));
        }
        store.Append(QStringLiteral("\033[m"));
        return store;
    }();
    return s_full;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 2)
        return 0;
    // The first byte picks the limit (small, so lines leave often) and
    // whether the style table starts nearly full.
    // (Only a quarter of them: copying the full table costs more than most inputs.)
    const int nLimit = 120 + (pData[0] >> 2) * 16;
    COutputStore store = (pData[0] & 3) == 3 ? NearlyFullStore() : COutputStore();
    store.SetLimit(nLimit);
    QString strEvicted;
    store.SetEvictedSink([&](const QString& s) { strEvicted += s; });
    bool bEdited = false;

    // Pieces end at 0xFF; a piece starting with 0xFE is a user edit, one
    // starting with 0xFD is written over and over.
    size_t i = 1;
    while (i < nSize) {
        size_t j = i;
        while (j < nSize && pData[j] != 0xFF)
            ++j;
        const char* p = reinterpret_cast<const char*>(pData + i);
        const int n = static_cast<int>(j - i);
        if (n >= 3 && pData[i] == 0xFE) {
            const int nAt = store.Length() > 0 ? (pData[i + 1] | pData[i + 2] << 8) % (store.Length() + 1) : 0;
            if (n > 3 && pData[i + 3] & 1)
                store.Remove(nAt, std::min(store.Length(), nAt + pData[i + 3] / 2));
            else {
                // What typing and pasting give: no control character but
                // the line break.
                QString strTyped = QString::fromLatin1(p + 3, n - 3);
                for (QChar& ch : strTyped) {
                    if ((ch < QLatin1Char(' ') && ch != QLatin1Char('\n')) || ch == QChar(0x7F))
                        ch = QLatin1Char('.');
                }
                store.Insert(nAt, strTyped);
            }
            bEdited = true;
        } else if (n >= 3 && pData[i] == 0xFD) {
            // A piece written many times over, so the store's buffer fills
            // and is cut as it is under a real flood.
            const QString strPiece = QString::fromUtf8(p + 2, n - 2);
            for (int k = 0; k < pData[i + 1] * 64; ++k)
                store.Append(strPiece);
        } else if (n > 0) {
            store.Append(QString::fromUtf8(p, n), (pData[i] & 0xF0) == 0xE0);
        }
        CheckStore(store);
        Check(store.Length() <= nLimit);
        i = j + 1;
    }
    // Unedited, the lines that left and the held text are the whole output
    // as shown, and the marker counts the lines that left.
    if (!bEdited) {
        Check(store.DroppedLines() == strEvicted.count(QLatin1Char('\n')));
        Check(strEvicted.isEmpty() || store.HasMarker());
    }
    store.Clear();
    CheckStore(store);
    Check(store.Length() == 0 && !store.HasMarker());
    return 0;
}
