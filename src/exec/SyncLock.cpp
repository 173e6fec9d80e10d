/*
 * Forwards locking to a std::mutex, which is not recursive: a thread must not lock it twice.
 */
#include "exec/SyncLock.h"

CSyncLock::CSyncLock() = default;

CSyncLock::~CSyncLock() = default;

void CSyncLock::Lock()
{
    m_mtxSection.lock();
}

void CSyncLock::Unlock()
{
    m_mtxSection.unlock();
}

CSyncGuard::CSyncGuard(CSyncLock* pLock)
    : m_pLock(pLock)
{
    m_pLock->Lock();
}

CSyncGuard::~CSyncGuard()
{
    m_pLock->Unlock();
}
