// How much `forgekit --run` costs a step that writes 200 MiB of build-log
// bytes, against the shell running the same step, both read by `cat`:
//   A: sh -c 'forgekit --run | cat > /dev/null'   (in the script's folder)
//   B: sh -c 'sh -c STEP | cat > /dev/null'
// for two steps:
//  - the free step, `cat FILE`, which costs next to nothing itself, so all
//    that forgekit adds shows in the ratio;
//  - the generating step, an awk program that writes the same lines itself,
//    as a build that prints a lot at some cost of its own does. awk is the
//    one generator every Debian has (mawk is part of the base system), and
//    it needs no shell, as forgekit runs a step's command without one.
// FILE is the generating step's own output, so both steps write the same
// bytes: compiler lines, a warning ending in "\r\n" every 50th line, lines
// with Latin-1 bytes and \xff\xfe (not UTF-8), lines with colour escapes.
// A and B alternate, after one warm-up round; each figure is a median of
// the rounds: wall time and CPU time (user + system of everything the outer
// sh waited for, forgekit's steps included). The ratio is the median of the
// rounds' A/B. For reference each round also times
//   C: sh -c 'sh -c STEP | cat | cat > /dev/null'
// (what one plain program relaying the bytes costs), and forgekit's fixed
// cost is timed on a step `true`. All of it twice: pinned to one CPU, then on
// every CPU this program may use. One more run of each step, not timed,
// writes forgekit's output to a file, and the step's bytes are looked for in
// it unchanged.
// The history forgekit keeps goes into the temporary folder.
#include "bench_support.h"

#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr long long kStepBytes = 200LL * 1024 * 1024;
constexpr int kRounds = 7;
constexpr double kWallGoal = 1.1;
constexpr double kCpuGoal = 1.5;

// Deterministic lines until at least `bytes` bytes are written. No rand():
// the same awk writes the same bytes on every run.
const char kGenerator[] = R"AWK(BEGIN {
    target = bytes + 0
    n = 0
    for (i = 1; n < target; i++) {
        mod = i % 97
        unit = int(i / 7) % 1000
        path = sprintf("src/mod%02d/unit_%04d.cpp", mod, unit)
        if (i % 50 == 0)
            line = sprintf("%s:%d:%d: warning: comparison of integer expressions of different signedness: 'int' and 'size_t' [-Wsign-compare]\r\n", path, i % 400 + 1, i % 60 + 1)
        else if (i % 37 == 0)
            line = sprintf("%s:%d: note: in expansion of macro 'CAF\351_R\311SUM\311' from caf\351.h \377\376\n", path, i % 400 + 1)
        else if (i % 23 == 0)
            line = sprintf("\033[01m\033[K%s:%d:%d:\033[m\033[K \033[01;35m\033[Kwarning: \033[m\033[Kunused variable '\033[01m\033[Ktmp%d\033[m\033[K'\n", path, i % 400 + 1, i % 60 + 1, i % 10)
        else if (i % 5 == 0)
            line = sprintf("[%3d%%] Building CXX object src/mod%02d/CMakeFiles/mod%02d.dir/unit_%04d.cpp.o\n", int(i / 1000) % 101, mod, mod, unit)
        else
            line = sprintf("/usr/bin/c++ -DNDEBUG -Isrc -Isrc/mod%02d -O2 -g -std=c++17 -Wall -Wextra -MD -MT build/%s.o -MF build/%s.o.d -o build/%s.o -c %s\n", mod, path, path, path, path)
        printf "%s", line
        n += length(line)
    }
}
)AWK";

struct CStep
{
    std::string strName;
    std::string strCommand; // as forgekit's Command and as sh -c's argument
    std::string strDir;     // holds its Forgekit.ini
};

struct CSample
{
    double dWallMs = 0;
    double dCpuMs = 0;
};

// One round: forgekit, the shell, and the shell with one more cat between
// the step and the reader (what relaying the bytes costs a plain program).
struct CRound
{
    CSample forgekit, shell, relay;
};

bool WriteFile(const std::string& strPath, const std::string& strText)
{
    std::ofstream file(strPath, std::ios::binary);
    file << strText;
    return static_cast<bool>(file.flush());
}

bool FileExists(const std::string& strPath)
{
    struct stat st;
    return ::stat(strPath.c_str(), &st) == 0;
}

// One command line through sh -c, in strDir, timed. The left side of the
// pipe runs in a subshell that leaves its exit status in strFailedMark when
// it fails, as the pipe's own status is only cat's; every side of a round
// pays for that subshell alike.
bool TimePipeline(const std::string& strLeft, const std::string& strDir, const std::string& strFailedMark,
                  CSample* pSample)
{
    std::remove(strFailedMark.c_str());
    const std::string strLine = "(" + strLeft + " || echo $? > " + Quote(strFailedMark) + ") | cat > /dev/null";
    if (!RunQuietly({"sh", "-c", strLine}, strDir, &pSample->dWallMs, &pSample->dCpuMs) || FileExists(strFailedMark)) {
        std::fprintf(stderr, "failed: %s (in %s)\n", strLine.c_str(), strDir.c_str());
        return false;
    }
    return true;
}

// One figure of one side over the rounds, in seconds.
std::vector<double> Seconds(const std::vector<CRound>& rounds, CSample CRound::*pSide, double CSample::*pFigure)
{
    std::vector<double> v;
    for (const CRound& round : rounds)
        v.push_back(round.*pSide.*pFigure / 1e3);
    return v;
}

// One figure of one side over the shell's, round by round.
std::vector<double> Ratios(const std::vector<CRound>& rounds, CSample CRound::*pSide, double CSample::*pFigure)
{
    std::vector<double> v;
    for (const CRound& round : rounds)
        v.push_back(round.*pSide.*pFigure / round.shell.*pFigure);
    return v;
}

std::string Range(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    char sz[64];
    std::snprintf(sz, sizeof sz, "%.2f-%.2f", v.front(), v.back());
    return sz;
}

// What forgekit costs with nothing to pass on: a step `true`.
bool MeasureFixedCost(const std::string& strDir, const std::string& strForgekit, const std::string& strFailedMark)
{
    std::vector<double> wall, cpu;
    for (int r = 0; r <= kRounds; ++r) {
        CSample sample;
        if (!TimePipeline(Quote(strForgekit) + " --run", strDir, strFailedMark, &sample))
            return false;
        if (r > 0) {
            wall.push_back(sample.dWallMs / 1e3);
            cpu.push_back(sample.dCpuMs / 1e3);
        }
    }
    std::printf("forgekit's fixed cost (a step `true`, %d rounds): wall %.3f s   cpu %.3f s\n", kRounds, Median(wall),
                Median(cpu));
    return true;
}

// A, B and the relay in turn, the first round a warm-up that is not counted.
bool MeasureStep(const CStep& step, const std::string& strForgekit, const std::string& strMode,
                 const std::string& strFailedMark)
{
    const std::string strForgekitSide = Quote(strForgekit) + " --run";
    const std::string strShellSide = "sh -c " + Quote(step.strCommand);
    std::vector<CRound> rounds;
    for (int r = 0; r <= kRounds; ++r) {
        CRound round;
        if (!TimePipeline(strForgekitSide, step.strDir, strFailedMark, &round.forgekit)
            || !TimePipeline(strShellSide, step.strDir, strFailedMark, &round.shell)
            || !TimePipeline(strShellSide + " | cat", step.strDir, strFailedMark, &round.relay))
            return false;
        if (r > 0)
            rounds.push_back(round);
    }
    const auto print = [&](const char* pszLabel, CSample CRound::*pSide) {
        std::printf("  %-28s wall %8.3f s   cpu %8.3f s\n", pszLabel,
                    Median(Seconds(rounds, pSide, &CSample::dWallMs)),
                    Median(Seconds(rounds, pSide, &CSample::dCpuMs)));
    };
    const std::vector<double> wall = Ratios(rounds, &CRound::forgekit, &CSample::dWallMs);
    const std::vector<double> cpu = Ratios(rounds, &CRound::forgekit, &CSample::dCpuMs);
    const std::vector<double> relayWall = Ratios(rounds, &CRound::relay, &CSample::dWallMs);
    const std::vector<double> relayCpu = Ratios(rounds, &CRound::relay, &CSample::dCpuMs);
    std::printf("%s step, %s, %d rounds after a warm-up round, medians:\n", step.strName.c_str(), strMode.c_str(),
                kRounds);
    print("A forgekit --run | cat", &CRound::forgekit);
    print("B sh -c STEP | cat", &CRound::shell);
    print("C sh -c STEP | cat | cat", &CRound::relay);
    std::printf("  A/B wall %.2fx (goal <= %.1fx, rounds %s)   cpu %.2fx (goal <= %.1fx, rounds %s)\n",
                Median(wall), kWallGoal, Range(wall).c_str(), Median(cpu), kCpuGoal, Range(cpu).c_str());
    std::printf("  C/B wall %.2fx (rounds %s)   cpu %.2fx (rounds %s): one more cat relaying, for reference\n",
                Median(relayWall), Range(relayWall).c_str(), Median(relayCpu), Range(relayCpu).c_str());
    std::fflush(stdout);
    return true;
}

// Where the step's bytes begin in forgekit's output: where the first bytes of
// strExpected first occur in its first MiB (forgekit writes a header line of
// its own before them), else just after that first line. -1 for neither.
long long StartOfStepOutput(const std::string& strOutput, const std::string& strExpected)
{
    std::ifstream out(strOutput, std::ios::binary), expected(strExpected, std::ios::binary);
    std::string strHead(1 << 20, '\0'), strProbe(4096, '\0');
    out.read(&strHead[0], static_cast<std::streamsize>(strHead.size()));
    strHead.resize(static_cast<size_t>(out.gcount()));
    expected.read(&strProbe[0], static_cast<std::streamsize>(strProbe.size()));
    strProbe.resize(static_cast<size_t>(expected.gcount()));
    const size_t nFound = strProbe.empty() ? std::string::npos : strHead.find(strProbe);
    if (nFound != std::string::npos)
        return static_cast<long long>(nFound);
    const size_t nLineEnd = strHead.find('\n');
    return nLineEnd == std::string::npos ? -1 : static_cast<long long>(nLineEnd + 1);
}

// TRUE when strExpected's bytes stand unchanged and contiguous in strOutput;
// else *pnDiffer is the first byte of the step's output that is not there as
// it was (-1: not even the start was found).
bool CarriesBytes(const std::string& strOutput, const std::string& strExpected, long long* pnDiffer)
{
    const long long nStart = StartOfStepOutput(strOutput, strExpected);
    *pnDiffer = -1;
    if (nStart < 0)
        return false;
    std::ifstream out(strOutput, std::ios::binary), expected(strExpected, std::ios::binary);
    out.seekg(nStart);
    std::vector<char> outBuf(1 << 20), expectedBuf(1 << 20);
    long long nAt = 0;
    for (;;) {
        expected.read(expectedBuf.data(), static_cast<std::streamsize>(expectedBuf.size()));
        const std::streamsize nWant = expected.gcount();
        if (nWant == 0)
            return true;
        out.read(outBuf.data(), nWant);
        const std::streamsize nGot = out.gcount();
        for (std::streamsize i = 0; i < nWant; ++i)
            if (i >= nGot || outBuf[static_cast<size_t>(i)] != expectedBuf[static_cast<size_t>(i)]) {
                *pnDiffer = nAt + i;
                return false;
            }
        nAt += nWant;
    }
}

// The untimed run: forgekit's output to a file, then looked through.
bool CheckBytes(const CStep& step, const std::string& strForgekit, const std::string& strExpected)
{
    const std::string strOutput = step.strDir + "/forgekit.out";
    double dWallMs = 0, dCpuMs = 0;
    const std::string strLine = Quote(strForgekit) + " --run > " + Quote(strOutput);
    if (!RunQuietly({"sh", "-c", strLine}, step.strDir, &dWallMs, &dCpuMs)) {
        std::fprintf(stderr, "failed: %s (in %s)\n", strLine.c_str(), step.strDir.c_str());
        return false;
    }
    long long nDiffer = -1;
    if (CarriesBytes(strOutput, strExpected, &nDiffer))
        std::printf("%s step: bytes unchanged: yes\n", step.strName.c_str());
    else if (nDiffer < 0)
        std::printf("%s step: bytes unchanged: no (the start of the step's output is not in forgekit's)\n",
                    step.strName.c_str());
    else
        std::printf("%s step: bytes unchanged: no (first changed byte at offset %lld of the step's output)\n",
                    step.strName.c_str(), nDiffer);
    std::remove(strOutput.c_str());
    return true;
}

// What the file holds, to show the mix is as described.
void DescribeFile(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    std::vector<char> buf(1 << 20);
    long long nBytes = 0, nLines = 0, nCrLf = 0, nHigh = 0, nEscape = 0;
    bool bHigh = false, bEscape = false;
    char chLast = '\0';
    while (file.read(buf.data(), static_cast<std::streamsize>(buf.size())) || file.gcount() > 0) {
        const std::streamsize n = file.gcount();
        nBytes += n;
        for (std::streamsize i = 0; i < n; ++i) {
            const char ch = buf[static_cast<size_t>(i)];
            bHigh = bHigh || static_cast<unsigned char>(ch) >= 0x80;
            bEscape = bEscape || ch == '\033';
            if (ch == '\n') {
                ++nLines;
                nCrLf += chLast == '\r';
                nHigh += bHigh;
                nEscape += bEscape;
                bHigh = bEscape = false;
            }
            chLast = ch;
        }
    }
    std::printf("step output: %lld bytes, %lld lines; %lld end in \\r\\n, %lld hold bytes >= 0x80 (Latin-1, "
                "\\xff\\xfe), %lld hold colour escapes\n",
                nBytes, nLines, nCrLf, nHigh, nEscape);
}

// The first CPU the mask allows; -1 for none.
int FirstCpu(const cpu_set_t& mask)
{
    for (int nCpu = 0; nCpu < CPU_SETSIZE; ++nCpu)
        if (CPU_ISSET(nCpu, &mask))
            return nCpu;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string strForgekit = ProgramBeside(argc > 0 ? argv[0] : nullptr, "forgekit");

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const std::string strDir = dir.path().toStdString();
    // Builds recorded by these runs stay out of the user's own history.
    ::setenv("XDG_STATE_HOME", (strDir + "/state").c_str(), 1);
    const std::string strFailedMark = strDir + "/failed";
    const std::string strGenerator = strDir + "/gen.awk";
    const std::string strLog = strDir + "/build.log";

    const CStep freeStep {"free", "cat " + Quote(strLog), strDir + "/free"};
    const CStep generating {"generating", "awk -v bytes=" + std::to_string(kStepBytes) + " -f " + Quote(strGenerator),
                            strDir + "/generating"};
    const CStep nothing {"no-output", "true", strDir + "/nothing"};
    for (const CStep* pStep : {&freeStep, &generating, &nothing}) {
        const std::string strScript = "[Common]\nItems=1\nBaseDir=" + pStep->strDir
            + "\n[Item1]\nComponent=flood\nCommand=" + pStep->strCommand + "\nSelect=yes\n";
        if (::mkdir(pStep->strDir.c_str(), 0700) != 0 || !WriteFile(pStep->strDir + "/Forgekit.ini", strScript)) {
            std::fprintf(stderr, "cannot write %s/Forgekit.ini: %s\n", pStep->strDir.c_str(), std::strerror(errno));
            return 1;
        }
    }
    double dWallMs = 0, dCpuMs = 0;
    const std::string strMake = generating.strCommand + " > " + Quote(strLog);
    if (!WriteFile(strGenerator, kGenerator) || !RunQuietly({"sh", "-c", strMake}, strDir, &dWallMs, &dCpuMs)) {
        std::fprintf(stderr, "cannot make the step's output: %s\n", strMake.c_str());
        return 1;
    }
    std::printf("forgekit: %s\nfree step: %s\ngenerating step: %s\n", strForgekit.c_str(), freeStep.strCommand.c_str(),
                generating.strCommand.c_str());
    DescribeFile(strLog);

    for (const CStep* pStep : {&freeStep, &generating})
        if (!CheckBytes(*pStep, strForgekit, strLog))
            return 1;

    cpu_set_t original;
    CPU_ZERO(&original);
    if (::sched_getaffinity(0, sizeof original, &original) != 0) {
        std::fprintf(stderr, "sched_getaffinity: %s\n", std::strerror(errno));
        return 1;
    }
    // Children inherit the mask, so pinning this program pins every run.
    const int nCpu = FirstCpu(original);
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    CPU_SET(nCpu, &pinned);
    if (::sched_setaffinity(0, sizeof pinned, &pinned) != 0) {
        std::fprintf(stderr, "sched_setaffinity: %s\n", std::strerror(errno));
        return 1;
    }
    // The fixed cost and both steps, under the affinity in force.
    const auto measureAll = [&](const std::string& strMode) {
        std::printf("--- %s\n", strMode.c_str());
        if (!MeasureFixedCost(nothing.strDir, strForgekit, strFailedMark))
            return false;
        for (const CStep* pStep : {&freeStep, &generating})
            if (!MeasureStep(*pStep, strForgekit, strMode, strFailedMark))
                return false;
        return true;
    };
    if (!measureAll("pinned to CPU " + std::to_string(nCpu)))
        return 1;
    if (::sched_setaffinity(0, sizeof original, &original) != 0) {
        std::fprintf(stderr, "sched_setaffinity: %s\n", std::strerror(errno));
        return 1;
    }
    return measureAll("unpinned (" + std::to_string(CPU_COUNT(&original)) + " CPUs)") ? 0 : 1;
}
