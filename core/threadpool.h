#pragma once

// The program's background jobs share Qt's global thread pool.
class ThreadPool
{
public:
    // Fewest threads of the global pool, so long sync jobs cannot hold up chapter saves.
    static constexpr int MIN_THREADS = 8;

    // Called once at start: raises the global pool to MIN_THREADS (or the number of cores).
    static void raiseGlobalPool();
};

// Held by a blocking wait: on a thread of the global pool it hands the thread's slot back
// to the pool for as long as the wait lasts, so jobs that wait for other jobs never starve
// the pool. Elsewhere it does nothing.
class PoolSlotRelease
{
public:
    PoolSlotRelease();
    ~PoolSlotRelease();
    PoolSlotRelease(const PoolSlotRelease&) = delete;
    PoolSlotRelease& operator=(const PoolSlotRelease&) = delete;

private:
    bool m_released;
};
