#include "workerpool.h"

#include <QThread>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

int WorkerPool::usableCpuCount()
{
#ifdef Q_OS_LINUX
    // A mask for more CPUs than cpu_set_t holds makes the call fail; Qt's count stands in then.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return std::max(1, CPU_COUNT(&allowed));
#endif
    return std::max(1, QThread::idealThreadCount());
}

QThreadPool *WorkerPool::instance()
{
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(usableCpuCount());
        return made;
    }();
    return pool;
}
