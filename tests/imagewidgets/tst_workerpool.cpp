/*
 * Checks that WorkerPool takes its size from the CPUs the thread may use, and that forRanges hands
 * out every index exactly once. The affinity tests narrow the calling thread's CPU mask for a
 * moment; for the pool itself, this binary starts itself again with an argument that makes main
 * print the pool size and leave. A machine with too few CPUs skips those rows.
 */
#include "childprocess.h"
#include "workerpool.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QSet>
#include <QTest>
#include <QThread>

#include <sched.h>

#include <iostream>
#include <mutex>
#include <vector>

namespace {

// The argument that has this binary print its pool's size and end.
constexpr char kPrintPoolSize[] = "--print-pool-size";

// Runs @p work with the calling thread allowed only on the first @p cpus of the CPUs it may use
// now; false when it may use fewer.
template<typename Work>
bool onFirstCpus(int cpus, const Work &work)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Process id 0 means the calling thread, so other threads of the process keep their masks.
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    int taken = 0;
    // Picks by what is allowed, not by number: with CPUs 2, 3 and 5 allowed and two wanted, the
    // new mask is 2 and 3.
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &narrowed);
            ++taken;
        }
    }
    if (taken < cpus || sched_setaffinity(0, sizeof narrowed, &narrowed) != 0)
        return false;
    work();
    // Restored so that later rows again see the full mask. Otherwise a row for 2 CPUs would find
    // just the one left by the row before and be skipped.
    sched_setaffinity(0, sizeof allowed, &allowed);
    return true;
}

} // namespace

class TstWorkerPool : public QObject
{
    Q_OBJECT

private slots:
    void countFollowsAffinity_data();
    void countFollowsAffinity();
    void poolIsSizedByAffinity_data();
    void poolIsSizedByAffinity();
    void rangesCoverEveryIndexOnce_data();
    void rangesCoverEveryIndexOnce();
};

void TstWorkerPool::countFollowsAffinity_data()
{
    QTest::addColumn<int>("cpus");
    for (const int cpus : {1, 2, 3})
        QTest::addRow("%d", cpus) << cpus;
}

void TstWorkerPool::countFollowsAffinity()
{
    QFETCH(int, cpus);
    int counted = 0;
    if (!onFirstCpus(cpus, [&counted] { counted = WorkerPool::usableCpuCount(); }))
        QSKIP("the test may not run on that many CPUs");
    QCOMPARE(counted, cpus);
}

void TstWorkerPool::poolIsSizedByAffinity_data()
{
    countFollowsAffinity_data();
}

void TstWorkerPool::poolIsSizedByAffinity()
{
    // A child inherits the mask of the thread that starts it and makes its pool under it.
    QFETCH(int, cpus);
    ChildProcess::Result child;
    if (!onFirstCpus(cpus, [&child] { child = ChildProcess::runSelf({kPrintPoolSize}); }))
        QSKIP("the test may not run on that many CPUs");
    // Checked first, as a child that failed would otherwise show up as a wrong pool size.
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(child.output.trimmed().toInt(), cpus);
}

void TstWorkerPool::rangesCoverEveryIndexOnce_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("leastPerRange");
    QTest::addColumn<int>("mostRanges"); // 0: as many as the pool has threads
    QTest::newRow("nothing") << 0 << 1 << 1;
    QTest::newRow("one") << 1 << 1 << 1;
    QTest::newRow("under the least: one range") << 99 << 100 << 1;
    QTest::newRow("twice the least: two ranges at most") << 200 << 100 << 2;
    // 10007 is prime, so it cannot be split into several equal ranges of more than one index, and
    // the remainder has to be handled.
    QTest::newRow("many small") << 10007 << 1 << 0;
}

void TstWorkerPool::rangesCoverEveryIndexOnce()
{
    QFETCH(int, count);
    QFETCH(int, leastPerRange);
    QFETCH(int, mostRanges);
    // Atomic counters, since ranges may run on several threads at once. An index handed out twice
    // shows as 2, a forgotten one as 0.
    std::vector<QAtomicInt> hits(static_cast<size_t>(count));
    std::mutex lock;
    QSet<QThread *> threads;
    int ranges = 0;
    // Ranges are half open: to is not included. The function works on locals by reference, so
    // forRanges must not return before the last range is done.
    WorkerPool::forRanges(count, leastPerRange, [&](int from, int to) {
        for (int i = from; i < to; ++i)
            hits[size_t(i)].ref();
        // Neither the count nor the set may be changed by two threads at once.
        const std::lock_guard<std::mutex> locked(lock);
        ++ranges;
        threads.insert(QThread::currentThread());
    });
    for (int i = 0; i < count; ++i)
        QVERIFY2(hits[size_t(i)].loadRelaxed() == 1, qPrintable(QString::number(i)));
    const int most = mostRanges > 0 ? mostRanges : WorkerPool::instance()->maxThreadCount();
    QVERIFY2(ranges <= most, qPrintable(QString::number(ranges)));
    // The calling thread must take a share of the work itself; with nothing to do, no range has to
    // run.
    QVERIFY(count == 0 || threads.contains(QThread::currentThread()));
}

int main(int argc, char *argv[])
{
    // Handled before qExec, which would try to read the argument as one of its own options.
    if (argc == 2 && qstrcmp(argv[1], kPrintPoolSize) == 0) {
        QCoreApplication app(argc, argv);
        std::cout << WorkerPool::instance()->maxThreadCount() << std::endl;
        return 0;
    }
    QCoreApplication app(argc, argv);
    TstWorkerPool test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_workerpool.moc"
