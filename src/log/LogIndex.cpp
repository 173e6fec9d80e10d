/*
 * Indexes a growing log on a thread of its own and answers questions about it from other threads.
 * ThreadMain reads the log in chunks; IndexChunk cuts a chunk into lines and pieces, follows the
 * style and sets checkpoints, and EndLine looks at the start of a finished line for a problem.
 * What they gather lies in a CSTATE local to that thread and is published chunk by chunk under
 * m_mtx, where the queries read it. Restart raises a generation number, by which work begun on the
 * old log is dropped. Checkpoints and problems are added in log order, which the binary searches
 * need.
 */
#include "log/LogIndex.h"

#include "exec/Utf8StreamDecoder.h"
#include "log/EscapeParser.h"
#include "log/LineBuilder.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstring>
#include <pthread.h>


namespace {

// Read from the log at once: large enough that a flood costs few reads.
constexpr size_t kChunkBytes = 1024 * 1024;

// Follows the style through SGR codes; everything else is of no concern to
// the index.
class CStyleSink : public IEscapeSink
{
public:
    explicit CStyleSink(CTextStyle& style)
        : m_style(style)
    {
    }
    void OnText(const char16_t*, qsizetype) override { }
    void OnLineFeed() override { }
    void OnLine(const char16_t*, qsizetype) override { }
    void OnCarriageReturn() override { }
    void OnCsi(const char16_t* pParams, int nParams, bool bPrivate, char16_t chFinal) override
    {
        // Codes with a private marker, or with another final character than 'm', are not SGR and
        // must leave the style as it is.
        if (!bPrivate && chFinal == u'm')
            ApplySgr(m_style, pParams, nParams);
    }

private:
    CTextStyle& m_style;
};

// The words of a problem's forms. Each line is looked through once for them:
// a table of the byte pairs they begin with says where one may start, and
// only there are the words compared.
const char* const kProblemWords[] = { "***", "rror", "arning", "note:", "irectory", "File \"", "-->", "reference",
                                      "definition", "xception" };

class CProblemWords
{
public:
    CProblemWords()
    {
        // For "rror" this marks 'r' in m_bFirst and the pair "rr", 0x7272, in m_starts.
        for (size_t i = 0; i < kWords; ++i) {
            const char* pszWord = kProblemWords[i];
            m_nLength[i] = std::strlen(pszWord);
            m_bFirst[static_cast<unsigned char>(pszWord[0])] = true;
            m_starts[Pair(pszWord[0], pszWord[1])] = true;
        }
    }

    bool AnyIn(const char* p, size_t n) const
    {
        // Most bytes begin no word: one look at a table passes them by.
        for (size_t i = 0; i + 1 < n; ++i) {
            // The small table of single bytes is asked first; the larger one of pairs is touched
            // only for a byte that begins some word.
            if (!m_bFirst[static_cast<unsigned char>(p[i])] || !m_starts[Pair(p[i], p[i + 1])])
                continue;
            for (size_t w = 0; w < kWords; ++w) {
                // The length is tested before memcmp, so a word cut off by the end of the line is
                // not compared past it.
                if (kProblemWords[w][0] == p[i] && m_nLength[w] <= n - i
                    && std::memcmp(p + i, kProblemWords[w], m_nLength[w]) == 0)
                    return true;
            }
        }
        return false;
    }

private:
    static constexpr size_t kWords = sizeof kProblemWords / sizeof kProblemWords[0];

    static size_t Pair(char a, char b)
    {
        // The casts keep bytes from 0x80 up from turning into negative indexes where char is
        // signed.
        return static_cast<size_t>(static_cast<unsigned char>(a)) << 8 | static_cast<unsigned char>(b);
    }

    bool m_bFirst[256] = {};
    std::bitset<65536> m_starts;
    size_t m_nLength[kWords] = {};
};

// FALSE for a line that can be none of the forms of Problems.h and
// DiagnosticLinks.h: no ':' before a digit (a location), none of the words
// of a problem, make's own lines, a traceback's or rustc's forms.
bool MightNameAProblem(const char* p, size_t n)
{
    // Finds "main.c:12" by the ":1". A ':' as the last byte has nothing after it to test, and the
    // next search then runs over zero bytes and ends the loop.
    for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, ':', static_cast<size_t>(p + n - q)))) != nullptr; ++q) {
        if (q + 1 < p + n && q[1] >= '0' && q[1] <= '9')
            return true;
    }
    // Built once, when the first line without a location gets here, and shared by the lines after
    // it.
    static const CProblemWords words;
    return words.AnyIn(p, n);
}

bool IsContinuation(char c)
{
    // UTF-8 bytes after the first of a character have the form 10xxxxxx. In "é", C3 A9, the A9
    // gives 0x80 and is a continuation; the C3 gives 0xC0 and starts the character.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

// What the index thread carries from one chunk to the next, since a line, a character or an escape
// code may be split between them. It is a local of ThreadMain and needs no lock.
struct CLogIndex::CSTATE
{
    // Differs from the index's first generation, 0, so the first round starts with a fresh state
    // too.
    std::uint64_t nGeneration = ~0ull;
    std::int64_t nOffset = 0;      // indexed up to here
    CTextStyle style;
    CEscapeParser parser;
    CUtf8StreamDecoder decoder;
    QString strDecoded;
    std::int64_t nLine = 0;
    std::int64_t nLineStart = 0;
    std::int64_t nLastCheckpoint = 0;
    bool bLineTool = false;
    std::string strHead;           // the first bytes of the line in progress

    std::vector<CLogFile::CTOOLRANGE> vecTool;
    // The first range not yet passed. It is kept while vecTool is copied anew for each chunk,
    // which counts on ranges already passed keeping their places; nNextStep does the same for
    // vecSteps.
    size_t nTool = 0;
    std::vector<CLogFile::CSTEPMARK> vecSteps;
    size_t nNextStep = 0;
    // The step of the current line, -1 before the first mark.
    int nStep = -1;
    CDirectoryTracker dirs;
    // The last error, warning or note of this step, lent to a line that only points at a place.
    EProblemKind kindBefore = EProblemKind::None;
    CLineBuilder builder;
    // Files looked up already, by the directory and the name as written:
    // a build names the same few files on thousands of lines.
    QHash<QString, QString> mapResolved;

    // Gathered for the next publication.
    std::vector<CCHECKPOINT> vecCheckpoints;
    std::vector<CPROBLEM> vecProblems;
    std::vector<CCOUNTS> vecStepCounts;
    CCOUNTS total;
    bool bFirstError = false;
    CPROBLEM firstError;
    // Counts over the whole log; vecProblems cannot serve for the limit, as it is emptied after
    // each publication.
    size_t nProblemsKept = 0;
};

CLogIndex::CLogIndex(CLogFile& file)
    : m_file(file)
{
    // There is always a checkpoint at offset 0, on which CheckpointForLine relies. It is in place
    // before the thread starts.
    m_vecCheckpoints.push_back(CCHECKPOINT { 0, 0, 0, CTextStyle() });
    m_thread = std::thread([this] { ThreadMain(); });
}

CLogIndex::~CLogIndex()
{
    {
        // The flag is set under the lock, so the thread cannot test it, miss the change and then
        // go to sleep. The join comes before the members the thread uses are destroyed.
        std::lock_guard<std::mutex> lock(m_mtx);
        m_bStop = true;
    }
    m_cv.notify_all();
    m_thread.join();
}

void CLogIndex::Restart()
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        // A chunk may be in work right now. ThreadMain compares generations before it publishes,
        // so results from the old log never mix with what is cleared here.
        ++m_nGeneration;
        m_nIndexed = 0;
        m_nLines = 1;
        m_vecCheckpoints.assign(1, CCHECKPOINT { 0, 0, 0, CTextStyle() });
        m_vecProblems.clear();
        m_vecProblems.shrink_to_fit();
        m_vecStepCounts.clear();
        m_total = CCOUNTS();
        // m_firstError may keep its old value, since it is read only when this flag is set.
        m_bFirstError = false;
        m_bWoken = true;
    }
    m_cv.notify_all();
}

void CLogIndex::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_bWoken = true;
    }
    // All are notified, because callers of WaitIndexed wait on the same condition variable as the
    // index thread.
    m_cv.notify_all();
}

void CLogIndex::SetListener(std::function<void()> listener)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    m_listener = std::move(listener);
}

void CLogIndex::ThreadMain()
{
    pthread_setname_np(pthread_self(), "fk-log-index");
    CSTATE state;
    std::string strChunk;
    for (;;) {
        std::uint64_t nGeneration = 0;
        {
            std::unique_lock<std::mutex> lock(m_mtx);
            // Without a wake-up the log is looked at now and then all the
            // same, so no growth is ever missed for long.
            m_cv.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_bStop || m_bWoken; });
            if (m_bStop)
                return;
            // Cleared before reading begins: a Wake that comes during the reading sets it again
            // and brings another round at once.
            m_bWoken = false;
            nGeneration = m_nGeneration;
        }
        if (state.nGeneration != nGeneration) {
            state = CSTATE();
            state.nGeneration = nGeneration;
        }
        for (;;) {
            std::int64_t nAt = 0;
            // Reading goes on until nothing new is there. nAt receives the offset of the first
            // byte delivered, which can lie past the one asked for.
            m_file.Read(state.nOffset, kChunkBytes, strChunk, &nAt);
            if (strChunk.empty())
                break;
            state.vecTool = m_file.ToolRanges();
            state.vecSteps = m_file.StepMarks();
            if (nAt > state.nOffset) {
                // Bytes that left memory before they were indexed.
                state.nOffset = nAt;
                // The first byte still there is treated as the start of a line, so that the step
                // and tool checks in IndexChunk are made for it.
                state.nLineStart = nAt;
                state.nLastCheckpoint = nAt;
                state.strHead.clear();
            }
            // Before the first step, paths are relative to where the
            // program is; asked once a chunk.
            state.dirs.SetFallback(QDir::currentPath());
            IndexChunk(state, state.nOffset, strChunk);
            std::function<void()> listener;
            {
                std::lock_guard<std::mutex> lock(m_mtx);
                if (m_bStop)
                    return;
                // What was gathered is not published. Restart has set m_bWoken, so the outer loop
                // goes round without waiting and replaces the state.
                if (m_nGeneration != state.nGeneration)
                    break; // the log started anew meanwhile
                m_nIndexed = state.nOffset;
                // The line in progress counts as well: after "a\nb\n" nLine is 2 and three lines
                // are reported, the last one empty.
                m_nLines = state.nLine + 1;
                m_vecCheckpoints.insert(m_vecCheckpoints.end(), state.vecCheckpoints.begin(), state.vecCheckpoints.end());
                m_vecProblems.insert(m_vecProblems.end(), state.vecProblems.begin(), state.vecProblems.end());
                // Step counts and totals are running sums and replace the published ones.
                // Checkpoints and problems hold only what this chunk added, so they are appended
                // and then cleared.
                m_vecStepCounts = state.vecStepCounts;
                m_total = state.total;
                if (state.bFirstError && !m_bFirstError) {
                    m_bFirstError = true;
                    m_firstError = state.firstError;
                }
                // Copied here and called after the lock is released, so the listener may use the
                // queries, which take the same mutex. A copy taken just before SetListener can
                // still be called once after it.
                listener = m_listener;
            }
            m_cv.notify_all();
            state.vecCheckpoints.clear();
            state.vecProblems.clear();
            if (listener)
                listener();
        }
    }
}

// nBase is the log offset of the chunk's first byte and must follow on from the bytes indexed
// before. A last line without its line feed stays in progress in the state: it is not judged as a
// problem until the feed arrives.
void CLogIndex::IndexChunk(CSTATE& state, std::int64_t nBase, const std::string& strChunk)
{
    const char* const p = strChunk.data();
    const size_t n = strChunk.size();
    CStyleSink sink(state.style);
    size_t nPos = 0;
    while (nPos < n) {
        const std::int64_t nAt = nBase + static_cast<std::int64_t>(nPos);
        // Holds for the first piece of a line only; later pieces keep the step and owner found
        // here.
        if (nAt == state.nLineStart) {
            // A new line: the step it belongs to, and whose it is.
            while (state.nNextStep < state.vecSteps.size() && state.vecSteps[state.nNextStep].nOffset <= nAt) {
                state.nStep = static_cast<int>(state.nNextStep++);
                state.dirs.Reset(state.vecSteps[static_cast<size_t>(state.nStep)].strDirectory);
                state.kindBefore = EProblemKind::None;
                // Each step passed gets its entry, even one without lines, because EndLine uses
                // nStep as an index without a check.
                if (state.vecStepCounts.size() <= static_cast<size_t>(state.nStep))
                    state.vecStepCounts.resize(static_cast<size_t>(state.nStep) + 1);
            }
            // A range covers [nFrom, nTo), so one that ends exactly at this line's start is
            // already behind.
            while (state.nTool < state.vecTool.size() && state.vecTool[state.nTool].nTo <= nAt)
                ++state.nTool;
            state.bLineTool = state.nTool < state.vecTool.size() && state.vecTool[state.nTool].nFrom <= nAt;
        }
        const char* pBreak = static_cast<const char*>(std::memchr(p + nPos, '\n', n - nPos));
        const size_t nSegmentEnd = pBreak ? static_cast<size_t>(pBreak - p) + 1 : n;
        // A long line is taken in pieces, so checkpoints lie within it too.
        const size_t nPieceEnd = std::min(nSegmentEnd, nPos + static_cast<size_t>(kCheckpointBytes));
        const char* pPiece = p + nPos;
        const size_t nPiece = nPieceEnd - nPos;
        // Plain bytes cannot change the style, so they are not decoded. A piece without an escape
        // byte must still be fed when the one before ended inside a code or character: after "ESC
        // [3" the "1m" that follows completes the code. The tool's lines leave the style alone.
        if (!state.bLineTool
            && (!state.parser.IsGround() || state.decoder.HasPending() || std::memchr(pPiece, 0x1B, nPiece))) {
            state.strDecoded.resize(0);
            state.decoder.Feed(pPiece, nPiece, state.strDecoded);
            state.parser.Feed(reinterpret_cast<const char16_t*>(state.strDecoded.constData()), state.strDecoded.size(), sink);
        }
        if (state.strHead.size() < kLineHeadBytes)
            state.strHead.append(pPiece, std::min(nPiece, kLineHeadBytes - state.strHead.size()));
        nPos = nPieceEnd;
        const std::int64_t nNow = nBase + static_cast<std::int64_t>(nPos);
        const bool bLineEnded = pBreak && nPieceEnd == nSegmentEnd;
        if (bLineEnded) {
            // Must come before nLine moves on, since the problem is recorded under the number of
            // the line just ended.
            EndLine(state);
            ++state.nLine;
            state.nLineStart = nNow;
            // An escape code or character left unfinished does not run on into the next line; the
            // style does.
            state.parser.Reset();
            if (state.decoder.HasPending()) {
                QString strDiscard;
                state.decoder.Finish(strDiscard);
            }
        }
        if (nNow - state.nLastCheckpoint >= kCheckpointBytes && state.parser.IsGround()) {
            std::int64_t nCheckpoint = nNow;
            bool bUsable = true;
            if (!bLineEnded) {
                // Within a line, never inside a character; at a chunk's end
                // the next byte is not known yet.
                size_t k = nPos;
                // If a three-byte character starts at 16383 and the piece ends at 16384, k steps
                // back one byte to its start. The style still holds there, as only bytes of that
                // character lie between.
                while (k < n && k > 0 && nPos - k < 4 && IsContinuation(p[k]))
                    --k;
                // When it cannot be used, nLastCheckpoint stays, and the next piece tries again.
                bUsable = k < n && !IsContinuation(p[k]);
                nCheckpoint = nBase + static_cast<std::int64_t>(k);
            }
            if (bUsable && nCheckpoint > state.nLastCheckpoint) {
                state.vecCheckpoints.push_back(CCHECKPOINT { nCheckpoint, state.nLine, state.nLineStart, state.style });
                state.nLastCheckpoint = nCheckpoint;
            }
        }
    }
    state.nOffset = nBase + static_cast<std::int64_t>(n);
}

// Judges the line just ended by its first kLineHeadBytes and records what it finds. Each way out
// leaves strHead empty for the next line.
void CLogIndex::EndLine(CSTATE& state)
{
    std::string& strHead = state.strHead;
    if (state.bLineTool || strHead.empty()) {
        strHead.clear();
        return;
    }
    // Lines that name no place and no problem are the most: a few looks at
    // their bytes pass them by.
    if (!MightNameAProblem(strHead.data(), strHead.size())) {
        strHead.clear();
        return;
    }
    const QString strDecoded = QString::fromUtf8(strHead.data(), static_cast<qsizetype>(strHead.size()));
    strHead.clear();
    // Only the text is wanted here, so the style the line begins with does not matter.
    state.builder.Begin(CTextStyle());
    state.builder.Feed(reinterpret_cast<const char16_t*>(strDecoded.constData()), strDecoded.size(), nullptr);
    const QString& strLine = state.builder.Text();
    // A line the tracker takes as its own is neither counted nor kept as a problem.
    if (state.dirs.Feed(strLine))
        return;
    // A line counts for what it says itself; one that only points at the
    // place of the diagnostic above (rustc's " --> ") takes its kind.
    // Only such a line, Context on its own, can take another kind.
    const EProblemKind eOwn = ClassifyProblemLine(strLine, EProblemKind::None);
    const EProblemKind eKind = eOwn == EProblemKind::Context ? ClassifyProblemLine(strLine, state.kindBefore) : eOwn;
    // Other lines leave kindBefore as it was, so source text between an error and the line that
    // gives its place does no harm.
    if (eOwn == EProblemKind::Error || eOwn == EProblemKind::Warning || eOwn == EProblemKind::Note)
        state.kindBefore = eOwn;
    CPROBLEM problem;
    problem.nLine = state.nLine;
    problem.nStep = state.nStep;
    problem.eKind = eKind;
    if (FindDiagnosticLocation(strLine, problem.link)) {
        const QString strDir = state.dirs.DirectoryFor(strLine);
        // The zero character keeps directory and name apart: "a" with "bc" and "ab" with "c" would
        // otherwise share a key.
        const QString strKey = strDir + QChar(0) + problem.link.strFile;
        auto it = state.mapResolved.find(strKey);
        if (it == state.mapResolved.end()) {
            if (state.mapResolved.size() > 4096)
                state.mapResolved.clear();
            CDIAGNOSTICLINK link = problem.link;
            // A failed look-up is stored too, as an empty string, so a name that leads to no file
            // is not looked up on every line.
            it = state.mapResolved.insert(strKey, ResolveDiagnosticFile(strDir, link) ? link.strFile : QString());
        }
        problem.bLink = !it.value().isEmpty();
        if (problem.bLink)
            problem.link.strFile = it.value();
    }
    // Counting goes by eOwn, not eKind: an error and the " --> " line below it are two problems
    // but one error.
    if (eOwn == EProblemKind::Error || eOwn == EProblemKind::Warning) {
        // Before the first step this is the total itself, and the second increment below is left
        // out, so the line is not counted twice.
        CCOUNTS& step = state.nStep >= 0 ? state.vecStepCounts[static_cast<size_t>(state.nStep)] : state.total;
        (eOwn == EProblemKind::Error ? step.nErrors : step.nWarnings) += 1;
        if (state.nStep >= 0)
            (eOwn == EProblemKind::Error ? state.total.nErrors : state.total.nWarnings) += 1;
        if (eOwn == EProblemKind::Error && !state.bFirstError) {
            state.bFirstError = true;
            state.firstError = problem;
        }
    }
    // A line of no known kind is kept if it names a file that exists. Counts and the first error
    // are taken above, so they go on past the limit.
    if ((eKind != EProblemKind::None || problem.bLink) && state.nProblemsKept < kMaxProblems) {
        ++state.nProblemsKept;
        state.vecProblems.push_back(problem);
    }
}

std::int64_t CLogIndex::IndexedSize() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_nIndexed;
}

std::int64_t CLogIndex::LineCount() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_nLines;
}

void CLogIndex::Extent(std::int64_t* pnSize, std::int64_t* pnLines) const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    *pnSize = m_nIndexed;
    *pnLines = m_nLines;
}

bool CLogIndex::WaitIndexed(std::int64_t nSize, int nTimeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mtx);
    // Stopping ends the wait as well and gives TRUE. A negative timeout counts as 0, which only
    // looks at the state as it is.
    return m_cv.wait_for(lock, std::chrono::milliseconds(std::max(0, nTimeoutMs)),
                         [&] { return m_bStop || m_nIndexed >= nSize; });
}

CLogIndex::CCHECKPOINT CLogIndex::CheckpointForLine(std::int64_t nLine) const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    // The first checkpoint past the start of nLine, then the one before.
    auto it = std::upper_bound(m_vecCheckpoints.begin(), m_vecCheckpoints.end(), nLine,
                               [](std::int64_t n, const CCHECKPOINT& cp) {
                                   return n < cp.nLine || (n == cp.nLine && cp.nOffset != cp.nLineStart);
                               });
    // For nLine from 0 up there is one before it, since the checkpoint at offset 0 is never past
    // the start.
    return *std::prev(it);
}

bool CLogIndex::CheckpointInLine(std::int64_t nLine, std::int64_t nOffset, CCHECKPOINT* pCheckpoint) const
{
    return LastCheckpointOfLineUpTo(nLine, nOffset, &CCHECKPOINT::nOffset, pCheckpoint);
}

bool CLogIndex::LastCheckpointOfLine(std::int64_t nLine, CCHECKPOINT* pCheckpoint) const
{
    return LastCheckpointOfLineUpTo(nLine, nLine, &CCHECKPOINT::nLine, pCheckpoint);
}

bool CLogIndex::LastCheckpointOfLineUpTo(std::int64_t nLine, std::int64_t nUpTo, std::int64_t CCHECKPOINT::*pKey,
                                         CCHECKPOINT* pCheckpoint) const
{
    // Checkpoints are in the order of both their offsets and their lines.
    std::lock_guard<std::mutex> lock(m_mtx);
    // The key is the offset or the line number. With the line number as key, the last of several
    // checkpoints in one line is found.
    auto it = std::upper_bound(m_vecCheckpoints.begin(), m_vecCheckpoints.end(), nUpTo,
                               [pKey](std::int64_t n, const CCHECKPOINT& cp) { return n < cp.*pKey; });
    if (it == m_vecCheckpoints.begin() || std::prev(it)->nLine != nLine)
        return false;
    *pCheckpoint = *std::prev(it);
    return true;
}

size_t CLogIndex::CheckpointCount() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_vecCheckpoints.size();
}

std::vector<CLogIndex::CPROBLEM> CLogIndex::ProblemsInLines(std::int64_t nFrom, std::int64_t nTo) const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    // Problems are in line order, at most one to a line.
    auto it = std::lower_bound(m_vecProblems.begin(), m_vecProblems.end(), nFrom,
                               [](const CPROBLEM& p, std::int64_t n) { return p.nLine < n; });
    std::vector<CPROBLEM> vecOut;
    for (; it != m_vecProblems.end() && it->nLine < nTo; ++it)
        vecOut.push_back(*it);
    return vecOut;
}

bool CLogIndex::NextLink(std::int64_t nLine, bool bForward, CPROBLEM* pProblem) const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    const size_t nCount = m_vecProblems.size();
    if (nCount == 0)
        return false;
    auto usable = [](const CPROBLEM& p) { return p.bLink && p.eKind != EProblemKind::Note; };
    // The first problem after nLine (or the last before it), then on around.
    size_t nStart;
    if (bForward) {
        nStart = static_cast<size_t>(std::upper_bound(m_vecProblems.begin(), m_vecProblems.end(), nLine,
                                                      [](std::int64_t n, const CPROBLEM& p) { return n < p.nLine; })
                                     - m_vecProblems.begin());
    } else {
        nStart = static_cast<size_t>(std::lower_bound(m_vecProblems.begin(), m_vecProblems.end(), nLine,
                                                      [](const CPROBLEM& p, std::int64_t n) { return p.nLine < n; })
                                     - m_vecProblems.begin());
        nStart = (nStart + nCount - 1) % nCount;
    }
    // Each problem is tried once, the one on nLine itself last, so a lone link is found again from
    // its own line.
    for (size_t k = 0; k < nCount; ++k) {
        const size_t i = bForward ? (nStart + k) % nCount : (nStart + nCount - k) % nCount;
        if (usable(m_vecProblems[i])) {
            *pProblem = m_vecProblems[i];
            return true;
        }
    }
    return false;
}

bool CLogIndex::FirstError(CPROBLEM* pProblem) const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    if (!m_bFirstError)
        return false;
    *pProblem = m_firstError;
    return true;
}

CLogIndex::CCOUNTS CLogIndex::StepCounts(int nStep) const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    // A step the index has not reached yet has no entry and counts as zero.
    if (nStep < 0 || static_cast<size_t>(nStep) >= m_vecStepCounts.size())
        return CCOUNTS();
    return m_vecStepCounts[static_cast<size_t>(nStep)];
}

CLogIndex::CCOUNTS CLogIndex::TotalCounts() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_total;
}
