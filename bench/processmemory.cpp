#include "processmemory.h"

#include <QByteArray>
#include <QFile>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

qint64 statusField(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace

qint64 ProcessMemory::resident()
{
    return statusField("VmRSS");
}

qint64 ProcessMemory::peak()
{
    return statusField("VmHWM");
}

bool ProcessMemory::resetPeak()
{
    // "5" resets the peak resident size to the current one.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

void ProcessMemory::releaseFreed()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
