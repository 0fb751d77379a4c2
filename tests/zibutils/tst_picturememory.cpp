#include "picturememory.h"

#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Whether the page holding @p at is in memory: false once it is unmapped or given back.
bool isResident(const uchar *at)
{
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    unsigned char state = 0;
    void *start = reinterpret_cast<void *>(uintptr_t(at) / page * page);
    return mincore(start, size_t(page), &state) == 0 && (state & 1);
}

} // namespace

class TstPictureMemory : public QObject
{
    Q_OBJECT
private slots:
    void scratchGoesBackWhenFreed();
};

void TstPictureMemory::scratchGoesBackWhenFreed()
{
#if !AVATARKIT_OWN_PICTURE_MEMORY
    QSKIP("this build's scratch memory is the heap's, which keeps what is freed");
#endif
    // A process that has freed a picture: the C library's heap then serves and keeps blocks of
    // a few MiB itself, where a fresh process would map each one alone.
    void *volatile picture = std::malloc(16 * 1024 * 1024);
    std::free(picture);
    // The bands of a turned 48 MP photo: three of 64 rows of 8000 pixels.
    constexpr size_t kBytes = size_t(8000) * 4 * 64 * 3;
    PictureMemory::Scratch memory = PictureMemory::scratch(kBytes);
    QVERIFY(memory);
    uchar *const first = memory.get();
    uchar *const last = first + kBytes - 1;
    QCOMPARE(int(first[0]), 0);
    QCOMPARE(int(*last), 0);
    std::fill(first, last + 1, uchar(0xA5));
    QVERIFY(isResident(first));
    QVERIFY(isResident(last));
    memory.reset();
    QVERIFY(!isResident(first));
    QVERIFY(!isResident(last));
}

QTEST_APPLESS_MAIN(TstPictureMemory)

#include "tst_picturememory.moc"
