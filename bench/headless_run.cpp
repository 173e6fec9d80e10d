// `forgekit --run` over a script of 200 targets whose command is `true`,
// against `make -j1` running the same 200 recipes, both as child processes of
// this program, in alternating rounds: the cost per step of each and their
// ratio. Both write to /dev/null, so neither pays for a terminal.
#include "bench_support.h"

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kTargets = 200;
constexpr int kRounds = 7;

// The seconds the program took to its end in strDir (bench_support.h), or -1
// when it could not run or did not succeed.
double TimeRun(const std::vector<std::string>& args, const std::string& strDir)
{
    double dWallMs = 0;
    double dCpuMs = 0;
    return RunQuietly(args, strDir, &dWallMs, &dCpuMs) ? dWallMs / 1e3 : -1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string strForgekit = ProgramBeside(argc > 0 ? argv[0] : nullptr, "forgekit");

    QTemporaryDir dir;
    const std::string strDir = dir.path().toStdString();
    {
        // Pre- and post-build are steps too: make gets two more recipes.
        std::ofstream ini(strDir + "/Forgekit.ini");
        ini << "[Common]\nItems=" << kTargets << "\nBaseDir=" << strDir << "\nPreCompile=true\nPostCompile=true\n";
        for (int i = 1; i <= kTargets; ++i)
            ini << "[Item" << i << "]\nComponent=t" << i << "\nCommand=true\nSelect=yes\n";
        std::ofstream mk(strDir + "/Makefile");
        mk << "all: post\n.PHONY: all pre post";
        for (int i = 1; i <= kTargets; ++i)
            mk << " t" << i;
        mk << "\npre:\n\ttrue\n";
        for (int i = 1; i <= kTargets; ++i)
            mk << "t" << i << ": " << (i == 1 ? "pre" : "t" + std::to_string(i - 1)) << "\n\ttrue\n";
        mk << "post: t" << kTargets << "\n\ttrue\n";
    }
    const int nSteps = kTargets + 2;

    std::vector<double> forgekit, make;
    for (int r = 0; r < kRounds; ++r) {
        const double dForgekit = TimeRun({strForgekit, "--run"}, strDir);
        const double dMake = TimeRun({"make", "-j1", "-s"}, strDir);
        if (dForgekit < 0 || dMake < 0) {
            std::fprintf(stderr, "a run failed (forgekit %.3f, make %.3f)\n", dForgekit, dMake);
            return 1;
        }
        forgekit.push_back(dForgekit);
        make.push_back(dMake);
    }
    const double dForgekit = Median(forgekit), dMake = Median(make);
    std::printf("%d steps of `true` (200 targets, pre- and post-build), %d rounds, medians\n", nSteps, kRounds);
    std::printf("  forgekit --run: %.3f s total, %.3f ms per step\n", dForgekit, dForgekit / nSteps * 1000.0);
    std::printf("  make -j1:       %.3f s total, %.3f ms per step\n", dMake, dMake / nSteps * 1000.0);
    std::printf("  ratio forgekit/make: %.2f (goal <= 1.5)\n", dForgekit / dMake);
    return 0;
}
