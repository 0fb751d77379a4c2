#include "jpegblockarrays.h"

// The build defines AVATARKIT_OWN_BLOCK_ARRAYS as 1 where the block arrays are this file's.
#if AVATARKIT_OWN_BLOCK_ARRAYS

#include <algorithm>
#include <cstdint>

// After jpeglib.h, which it needs.
#include <jerror.h>

#include <sys/mman.h>
#include <unistd.h>

// The poisoning macros do nothing where AddressSanitizer is not compiled in.
#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

// libjpeg's own manager keeps a progressive file's coefficients in the heap until the decode
// ends, so the whole array and the whole picture are alive together at the end of the output
// pass. Mapped on their own, the rows behind the output pass go back as the picture's rows come
// in, and the peak is nearer the larger of the two than their sum. Fresh pages read as zeros,
// which is what libjpeg's pre_zero asks.
//
// The sanitizer is told about every row that went back, not only the whole huge pages unmapped:
// which rows share a page with kept ones depends on the picture's width, so a read of a released
// row must be a report whatever the geometry. Its shadow is cleared again before the pages go to
// the system, which may hand the same addresses to anyone next, and only the stretch that was
// poisoned is cleared, so that an array's untouched shadow is never faulted in.

namespace {

// Each array starts on a huge page and comes in huge pages: in small ones a 12 MP photo's 36 MB
// of coefficients cost nine thousand page faults, a tenth of its decode. Rows behind the output
// pass go back a whole huge page at a time, so that the system really frees them instead of
// splitting a huge page that stays allocated; an array's end that fills no whole one goes with
// the decode.
constexpr size_t kHugePage = 2 * 1024 * 1024;

} // namespace

void JpegBlockArrays::install(j_common_ptr info)
{
    m_library = *info->mem;
    m_count = 0;
    m_releaseBehind = false;
    info->client_data = this;
    info->mem->request_virt_barray = request;
    info->mem->realize_virt_arrays = realize;
    info->mem->access_virt_barray = access;
    info->mem->free_pool = freePool;
    info->mem->self_destruct = selfDestruct;
}

void JpegBlockArrays::releaseBehind()
{
    m_releaseBehind = true;
}

JpegBlockArrays *JpegBlockArrays::of(j_common_ptr info)
{
    return static_cast<JpegBlockArrays *>(info->client_data);
}

JpegBlockArrays::Array *JpegBlockArrays::own(jvirt_barray_ptr handle)
{
    auto *const array = reinterpret_cast<Array *>(handle);
    return array >= m_arrays && array < m_arrays + m_count ? array : nullptr;
}

void JpegBlockArrays::unmapAll()
{
    for (int i = 0; i < m_count; ++i) {
        Array &array = m_arrays[i];
        if (!array.memory)
            continue;
        if (array.poisoned > array.freed)
            ASAN_UNPOISON_MEMORY_REGION(array.memory + array.freed, array.poisoned - array.freed);
        const size_t used = array.rowBytes * array.rowCount;
        ASAN_UNPOISON_MEMORY_REGION(array.memory + used, array.mapped - used);
        if (array.mapped > array.freed)
            munmap(array.memory + array.freed, array.mapped - array.freed);
        array.memory = nullptr;
    }
    m_count = 0;
    m_releaseBehind = false;
}

jvirt_barray_ptr JpegBlockArrays::request(j_common_ptr info, int pool, boolean preZero,
                                          JDIMENSION blocksPerRow, JDIMENSION rowCount,
                                          JDIMENSION maxAccess)
{
    JpegBlockArrays *self = of(info);
    // Only image-lifetime arrays are ours; anything else is libjpeg's to refuse or keep.
    if (pool != JPOOL_IMAGE || self->m_count == MAX_COMPONENTS)
        return self->m_library.request_virt_barray(info, pool, preZero, blocksPerRow, rowCount,
                                                   maxAccess);
    Array &array = self->m_arrays[self->m_count++];
    array = Array{};
    array.blocksPerRow = blocksPerRow;
    array.rowCount = rowCount;
    array.maxAccess = maxAccess;
    return reinterpret_cast<jvirt_barray_ptr>(&array);
}

void JpegBlockArrays::realize(j_common_ptr info)
{
    JpegBlockArrays *self = of(info);
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // The limit holds for all arrays together, before any is mapped: a header that lies about
    // the picture's size is refused without a byte taken.
    size_t total = 0;
    for (int i = 0; i < self->m_count; ++i) {
        Array &array = self->m_arrays[i];
        if (array.memory)
            continue; // realized by an earlier call
        array.rowBytes = size_t(array.blocksPerRow) * sizeof(JBLOCK);
        array.mapped = (array.rowBytes * array.rowCount + page - 1) / page * page;
        total += array.mapped;
    }
    if (total > size_t(info->mem->max_memory_to_use))
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 1);
    for (int i = 0; i < self->m_count; ++i) {
        Array &array = self->m_arrays[i];
        if (array.memory || array.mapped == 0)
            continue;
        array.rows = static_cast<JBLOCKROW *>(
            self->m_library.alloc_large(info, JPOOL_IMAGE, sizeof(JBLOCKROW) * array.rowCount));
        // A huge page more than needed, trimmed to start on a huge page's boundary.
        const size_t reserved = array.mapped + kHugePage;
        void *memory =
            mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            ERREXIT1(info, JERR_OUT_OF_MEMORY, 2);
        auto *const first = static_cast<unsigned char *>(memory);
        const size_t head =
            (kHugePage - reinterpret_cast<uintptr_t>(first) % kHugePage) % kHugePage;
        if (head > 0)
            munmap(first, head);
        munmap(first + head + array.mapped, reserved - head - array.mapped);
        array.memory = first + head;
        if (array.mapped >= kHugePage)
            madvise(array.memory, array.mapped / kHugePage * kHugePage, MADV_HUGEPAGE);
        for (JDIMENSION r = 0; r < array.rowCount; ++r)
            array.rows[r] = reinterpret_cast<JBLOCKROW>(array.memory + r * array.rowBytes);
        // Past the last row, up to the page's end, is no row: a read there is one past the array.
        const size_t used = array.rowBytes * array.rowCount;
        ASAN_POISON_MEMORY_REGION(array.memory + used, array.mapped - used);
    }
    self->m_library.realize_virt_arrays(info);
}

// Gives back the rows of @p array before row @p keep: to the sanitizer all of them, to the
// system the whole huge pages among them.
void JpegBlockArrays::releaseBefore(Array &array, JDIMENSION keep)
{
    const size_t behind = size_t(keep) * array.rowBytes;
    if (behind > array.poisoned) {
        ASAN_POISON_MEMORY_REGION(array.memory + array.poisoned, behind - array.poisoned);
        array.poisoned = behind;
    }
    const size_t done = behind / kHugePage * kHugePage;
    if (done <= array.freed)
        return;
    ASAN_UNPOISON_MEMORY_REGION(array.memory + array.freed, done - array.freed);
    munmap(array.memory + array.freed, done - array.freed);
    array.freed = done;
}

JBLOCKARRAY JpegBlockArrays::access(j_common_ptr info, jvirt_barray_ptr handle, JDIMENSION start,
                                    JDIMENSION count, boolean writable)
{
    JpegBlockArrays *self = of(info);
    Array *array = self->own(handle);
    if (!array)
        return self->m_library.access_virt_barray(info, handle, start, count, writable);
    // The first row none of whose blocks went back to the system.
    const JDIMENSION firstKept = JDIMENSION((array->freed + array->rowBytes - 1) / array->rowBytes);
    if (!array->memory || count > array->maxAccess || start < firstKept ||
        start > array->rowCount || count > array->rowCount - start)
        ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
    if (self->m_releaseBehind && !writable) {
        // Block smoothing reads rows above the ones it writes out, inside the rows it asks for;
        // one more access's worth is kept all the same.
        releaseBefore(*array, start - std::min(start, array->maxAccess));
    }
    return array->rows + start;
}

void JpegBlockArrays::freePool(j_common_ptr info, int pool)
{
    JpegBlockArrays *self = of(info);
    if (pool == JPOOL_IMAGE)
        self->unmapAll();
    self->m_library.free_pool(info, pool);
}

void JpegBlockArrays::selfDestruct(j_common_ptr info)
{
    JpegBlockArrays *self = of(info);
    self->unmapAll();
    self->m_library.self_destruct(info);
}

#else

// Without mmap every array stays with libjpeg's own manager, in the heap.
void JpegBlockArrays::install(j_common_ptr) {}

void JpegBlockArrays::releaseBehind() {}

#endif
