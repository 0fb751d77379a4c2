#pragma once

#include <QtGlobal>

/**
 * The resident memory of this process as Linux reports it, for the memory rows: the current
 * size and the peak since the last resetPeak().
 */
class ProcessMemory
{
public:
    /** Resident bytes now. */
    static qint64 resident();
    /** The highest resident bytes since resetPeak() (or the start). */
    static qint64 peak();
    /** Starts a new peak from the current size; false where the kernel does not allow it. */
    static bool resetPeak();
    /**
     * Hands memory that the C library keeps from freed allocations back to the system, so that
     * what an operation then allocates shows in the resident size instead of reusing it.
     */
    static void releaseFreed();
    /**
     * Bytes the C library has handed out and not yet been given back, in its heaps and its own
     * mappings: what the program holds, whatever the allocator keeps resident beside it. -1 where
     * the C library does not tell.
     */
    static qint64 heapInUse();
    /** @p bytes in MiB. */
    static double mebibytes(qint64 bytes) { return bytes / (1024.0 * 1024.0); }
};
