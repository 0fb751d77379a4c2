/*
 * Reads and resets the kernel's figures for this process and queries or trims the glibc heap;
 * without glibc, trimming does nothing and heapInUse() returns -1.
 */
#include "processmemory.h"

#include "processstatus.h"

#include <QFile>

#ifdef __GLIBC__
#include <malloc.h>
#endif

qint64 ProcessMemory::resident()
{
    return ProcessStatus::bytes("VmRSS");
}

qint64 ProcessMemory::peak()
{
    return ProcessStatus::bytes("VmHWM");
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

qint64 ProcessMemory::heapInUse()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 info = mallinfo2();
    // The two fields do not overlap: uordblks counts allocated bytes in the heaps, hblkhd those in
    // blocks mapped on their own.
    return qint64(info.uordblks + info.hblkhd);
#else
    return -1;
#endif
}
