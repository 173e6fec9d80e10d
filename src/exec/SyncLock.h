#pragma once
// A plain mutual-exclusion lock and the guard that holds it for one block.
#include <mutex>

class CSyncLock
{
public:
    CSyncLock();
    virtual ~CSyncLock();
    CSyncLock(const CSyncLock&) = delete;
    CSyncLock& operator=(const CSyncLock&) = delete;

    void Lock();
    void Unlock();

private:
    std::mutex m_mtxSection;
};

// Holds a lock from construction to destruction, so it is released on every
// way out of the guarded block.
class CSyncGuard
{
public:
    explicit CSyncGuard(CSyncLock* pLock);
    virtual ~CSyncGuard();
    CSyncGuard(const CSyncGuard&) = delete;
    CSyncGuard& operator=(const CSyncGuard&) = delete;

private:
    CSyncLock* m_pLock;
};
