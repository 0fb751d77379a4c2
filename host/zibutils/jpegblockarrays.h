#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

/**
 * The coefficient arrays libjpeg keeps for a multi-scan file, each in an anonymous mapping of its
 * own instead of libjpeg's heap pools (where the build has mmap, AVATARKIT_OWN_BLOCK_ARRAYS):
 * once the output pass reads the rows once, top to bottom, the rows behind it go back to the
 * system while the picture fills. Everything else stays with libjpeg's own memory manager.
 *
 * A read of a row that went back is never served: libjpeg's error exit is taken
 * (JERR_BAD_VIRTUAL_ACCESS). Under AddressSanitizer every released row is poisoned as well, also
 * the ones that still share a huge page with kept rows, so a read through a pointer handed out
 * earlier is a report even where the memory is still there (by our code or through a C library
 * call the sanitizer intercepts: libjpeg itself is not instrumented).
 *
 * Plain data without a destructor: libjpeg's error exit may jump over its owner's frames. The
 * mappings go with libjpeg's image pool or with jpeg_destroy_*().
 */
class JpegBlockArrays
{
public:
    /**
     * Takes over the block arrays of @p info, whose memory manager libjpeg has created; claims
     * @p info's client_data. This object must stay where it is until @p info is destroyed.
     * Does nothing in builds without our own arrays.
     */
    void install(j_common_ptr info);

    /**
     * From now on each array's rows are only read, once, top to bottom: those behind the reads
     * go back. Until then (the input pass writes rows in any order) every row is kept.
     */
    void releaseBehind();

private:
    struct Array
    {
        JBLOCKROW *rows;       // into the mapping; in libjpeg's image pool
        unsigned char *memory; // null until realized
        size_t mapped;         // from memory, whole pages
        size_t rowBytes;
        size_t freed;    // the bytes from memory on that went back, whole pages
        size_t poisoned; // the bytes from memory on that the sanitizer is told are gone
        JDIMENSION blocksPerRow;
        JDIMENSION rowCount;
        JDIMENSION maxAccess; // the most rows libjpeg asks for at once
    };

    static JpegBlockArrays *of(j_common_ptr info);
    Array *own(jvirt_barray_ptr handle);
    void unmapAll();
    static void releaseBefore(Array &array, JDIMENSION keep);

    static jvirt_barray_ptr request(j_common_ptr info, int pool, boolean preZero,
                                    JDIMENSION blocksPerRow, JDIMENSION rowCount,
                                    JDIMENSION maxAccess);
    static void realize(j_common_ptr info);
    static JBLOCKARRAY access(j_common_ptr info, jvirt_barray_ptr handle, JDIMENSION start,
                              JDIMENSION count, boolean writable);
    static void freePool(j_common_ptr info, int pool);
    static void selfDestruct(j_common_ptr info);

    jpeg_memory_mgr m_library; // libjpeg's own methods, for everything but the block arrays
    Array m_arrays[MAX_COMPONENTS];
    int m_count;
    // The output pass reads the rows once, top to bottom, with every scan in: what lies behind
    // it is not read again.
    bool m_releaseBehind;
};
