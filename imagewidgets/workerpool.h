#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>

/**
 * The one thread pool of the library this class is built into (the module and the utility
 * library each build it, and each gets a pool of its own), sized by the CPUs the process may run
 * on. Not Qt's global pool: a host that keeps that one busy must not hold up work the GUI thread
 * waits for.
 */
class WorkerPool
{
public:
    /**
     * The CPUs this process may run on: the count of the calling thread's affinity mask, or
     * QThread::idealThreadCount() where the system does not tell it; at least 1.
     */
    static int usableCpuCount();

    /** The pool, made at first use with usableCpuCount() threads. */
    static QThreadPool *instance();

    /**
     * Runs @p work(from, to) over [0, @p count) in contiguous ranges, at most one per thread of
     * the pool and none shorter than @p leastPerRange unless it is the only one, the first on the
     * calling thread; returns once every range is done. Never to be called from a task of the
     * pool itself.
     */
    template<typename Work>
    static void forRanges(int count, int leastPerRange, const Work &work)
    {
        if (count <= 0)
            return;
        QThreadPool *const pool = instance();
        const int most =
            std::max(1, (count + std::max(1, leastPerRange) - 1) / std::max(1, leastPerRange));
        const int ranges = std::min(most, std::max(1, pool->maxThreadCount()));
        const int per = (count + ranges - 1) / ranges;
        QSemaphore done;
        int started = 0;
        for (int from = per; from < count; from += per, ++started) {
            pool->start([&work, &done, from, to = std::min(from + per, count)] {
                work(from, to);
                done.release();
            });
        }
        work(0, std::min(per, count));
        done.acquire(started);
    }
};
