#include "benchrows.h"
#include "samerunsamples.h"

#include <zibsettings.h>

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <memory>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// ---- B10: one settings write on the GUI thread ---------------------------------------------

constexpr int kWrites = 50;
constexpr int kSmokeWrites = 3;
// What the GUI thread may wait for another process's lock in one write.
constexpr double kHeldLockWaitMsMax = 110;

// Another process that takes the store's lock and keeps it, stopped or hung as far as the store
// can tell, until it is killed.
class LockHolder
{
public:
    explicit LockHolder(const QString &lockPath)
    {
        const QByteArray path = QFile::encodeName(lockPath);
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only calls that are safe in the child of a process with threads.
            const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            const char taken = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
            if (::write(ready[1], &taken, 1) != 1)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char taken = 0;
        m_holding = m_pid > 0 && ::read(ready[0], &taken, 1) == 1 && taken == 1;
        ::close(ready[0]);
    }
    ~LockHolder()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    bool holding() const { return m_holding; }

private:
    pid_t m_pid = -1;
    bool m_holding = false;
};

// Each write stores a new value, as choosing another picture file does. The baseline writes the
// same bytes to a file of its own the plain way (a new file renamed over the old one), which is
// what any store that keeps its values in a file must at least do.
void settingsWrite(benchmark::State &state, bool heldLock)
{
    ZibSettings *store = ZibSettings::instance(QString::fromLatin1(heldLock ? "bench-held"
                                                                           : "bench-free"));
    const QString key = QStringLiteral("UploadFilesPath");
    store->setSetting(key, QStringLiteral("start"));
    std::unique_ptr<LockHolder> holder;
    if (heldLock) {
        holder = std::make_unique<LockHolder>(store->fileName() + QStringLiteral(".lock"));
        if (!holder->holding()) {
            state.SkipWithError("no process could hold the store's lock");
            return;
        }
    }
    const int writes = BenchRows::smoke() ? kSmokeWrites : kWrites;
    const QString plainPath = store->fileName() + QStringLiteral(".plain");
    SameRunSamples samples;
    double worst = 0;
    for (auto _ : state) {
        for (int i = 0; i < writes; ++i) {
            const QString value = QStringLiteral("/home/user/Pictures/photo-%1.jpg").arg(i);
            const double plain = SameRunSamples::seconds([&] {
                QSaveFile file(plainPath);
                if (file.open(QIODevice::WriteOnly))
                    file.write("{\n    \"UploadFilesPath\": \"" + value.toUtf8() + "\"\n}\n");
                file.commit();
            });
            const double write = SameRunSamples::seconds([&] { store->setSetting(key, value); });
            worst = std::max(worst, write);
            samples.add(write, plain);
        }
        state.SetIterationTime(worst);
    }
    holder.reset();
    // With the lock given back, the next write takes everything still pending along.
    store->setSetting(key, QStringLiteral("end"));
    QFile::remove(plainPath);
    if (!store->isSynced()) {
        state.SkipWithError("the store did not write once the lock was free");
        return;
    }
    samples.report(state, 0);
    state.counters["worst_ms"] = worst * 1e3;
    if (heldLock)
        state.counters["worst_ms_max"] = kHeldLockWaitMsMax;
    state.SetLabel("ms");
}

} // namespace

void BenchRows::registerSettingsRows()
{
    timed(benchmark::RegisterBenchmark("B10_settingsWrite/free", settingsWrite, false), 1);
    timed(benchmark::RegisterBenchmark("B10_settingsWrite/heldLock", settingsWrite, true), 1);
}
