#pragma once
// A look at the processes of the system: who each one's parent is, which
// group and session it belongs to, when it began and whether it has ended.
// The process layer uses it to find what a child left behind.
#include <vector>

struct PROCESSINFO
{
    int nPid = 0;
    int nParent = 0;
    int nGroup = 0;
    int nSession = 0;
    // When the process began, in the system's own ticks since boot: only
    // comparable with other start times.
    unsigned long long nStartTime = 0;
    // It has ended and waits for its parent to collect it.
    bool bEnded = false;
};

// One process; FALSE when there is none with that id.
bool ReadProcessInfo(int nPid, PROCESSINFO& info);

// Every process that can be seen, in no particular order.
std::vector<PROCESSINFO> ReadProcessTable();

// The processes whose parent is this process, in no particular order: far
// cheaper than the whole table where the system lists each thread's
// children, and the table filtered where it does not.
std::vector<PROCESSINFO> ReadOwnChildren();
