#include "jpegblockarrays.h"

#include <QCoreApplication>
#include <QtTest>

#include "childprocess.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

#include <jpeglib.h>

namespace {

// Started with this argument the test binary drives one array through libjpeg's memory manager
// methods, as a multi-scan decode does, reads one row and prints what it saw; a read the
// sanitizer catches ends it there.
const char kReadRow[] = "--read-row";
constexpr int kRefusedExitCode = 3;

// 60 blocks a row (7680 bytes, no whole number of rows to a page, nor of pages to the array) and
// 8 rows an access, as a 2x2-subsampled component asks. The output pass is left at row 512, so
// rows before 504 went back, among them the first huge page whole (rows 0 to 272, and 273 in
// part); 274 to 503 went back but still share a huge page with kept rows.
constexpr JDIMENSION kBlocksPerRow = 60;
constexpr JDIMENSION kRows = 1001;
constexpr JDIMENSION kAccess = 8;
constexpr JDIMENSION kReadTo = 512;

[[noreturn]] void refuse(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    std::printf("refused: %s\n", message);
    std::fflush(stdout);
    _exit(kRefusedExitCode);
}

jvirt_barray_ptr realizedArray(j_common_ptr info)
{
    jvirt_barray_ptr array =
        info->mem->request_virt_barray(info, JPOOL_IMAGE, TRUE, kBlocksPerRow, kRows, kAccess);
    info->mem->realize_virt_arrays(info);
    return array;
}

// "old ROW BLOCK": block BLOCK of row ROW of the array the output pass is reading (BLOCK may lie
// past the row's end). "new ROW": row ROW of an array realized after the first one's image
// pool went, at the first one's addresses (the child says whether the system chose them).
int readRow(const QStringList &arguments)
{
    if (arguments.size() < 4)
        return 2;
    const bool fresh = arguments.at(2) == QLatin1String("new");
    const JDIMENSION row = arguments.at(3).toUInt();
    const JDIMENSION block = arguments.value(4).toUInt();

    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    errors.error_exit = refuse;
    jpeg_create_decompress(&info);
    auto *const common = reinterpret_cast<j_common_ptr>(&info);
    info.mem->max_memory_to_use = 64L * 1024 * 1024;
    JpegBlockArrays arrays{};
    arrays.install(common);
    jpeg_memory_mgr &memory = *info.mem;

    jvirt_barray_ptr array = realizedArray(common);
    // The input pass writes every row, the output pass reads them downwards.
    for (JDIMENSION top = 0; top < kRows; top += kAccess) {
        const JDIMENSION count = std::min(kAccess, kRows - top);
        JBLOCKARRAY rows = memory.access_virt_barray(common, array, top, count, TRUE);
        for (JDIMENSION r = 0; r < count; ++r)
            rows[r][0][0] = JCOEF(top + r);
    }
    arrays.releaseBehind();
    for (JDIMENSION top = 0; top <= kReadTo; top += kAccess)
        memory.access_virt_barray(common, array, top, kAccess, FALSE);

    if (fresh) {
        const auto released = reinterpret_cast<uintptr_t>(
            memory.access_virt_barray(common, array, kReadTo, 1, FALSE)[0]);
        memory.free_pool(common, JPOOL_IMAGE);
        array = realizedArray(common);
        const auto address =
            reinterpret_cast<uintptr_t>(memory.access_virt_barray(common, array, row, 1, TRUE)[0]);
        // Where the first array's row kReadTo was, rows behind it went back.
        const uintptr_t behind = released - (kReadTo - row) * kBlocksPerRow * sizeof(JBLOCK);
        std::printf("%s\n", address == behind ? "same addresses" : "other addresses");
    }
    std::printf("reading\n");
    std::fflush(stdout);
    const JCOEF value = memory.access_virt_barray(common, array, row, 1, FALSE)[0][block][0];
    std::printf("read %d\n", int(value));
    jpeg_destroy_decompress(&info);
    return 0;
}

constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

} // namespace

class TstJpegBlockArrays : public QObject
{
    Q_OBJECT

private slots:
    void rowReads_data();
    void rowReads();
};

void TstJpegBlockArrays::rowReads_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("outcome"); // "read N", "refused" or "poisoned"
    const auto old = [](JDIMENSION row, JDIMENSION block = 0) {
        return QStringList{QStringLiteral("old"), QString::number(row), QString::number(block)};
    };
    QTest::newRow("a row ahead of the reads") << old(600) << "read 600";
    QTest::newRow("the first row kept") << old(504) << "read 504";
    QTest::newRow("the last row behind") << old(503) << "poisoned";
    QTest::newRow("the first row behind on a page still mapped") << old(274) << "poisoned";
    QTest::newRow("a row partly on a page that went") << old(273) << "refused";
    QTest::newRow("a row on a page that went") << old(0) << "refused";
    QTest::newRow("the last row") << old(kRows - 1) << "read 1000";
    QTest::newRow("a block past the last row") << old(kRows - 1, kBlocksPerRow) << "poisoned";
    // Pages the system gave back come again fresh and readable, also to the sanitizer.
    QTest::newRow("a new array where released rows were")
        << QStringList{QStringLiteral("new"), QStringLiteral("300")} << "read 0";
    QTest::newRow("a new array where a page went")
        << QStringList{QStringLiteral("new"), QStringLiteral("0")} << "read 0";
}

void TstJpegBlockArrays::rowReads()
{
#if !AVATARKIT_OWN_BLOCK_ARRAYS
    QSKIP("this build leaves the coefficients to libjpeg's own manager");
#endif
    QFETCH(QStringList, arguments);
    QFETCH(QString, outcome);
    if (outcome == QLatin1String("poisoned") && !kAddressSanitizer)
        QSKIP("only AddressSanitizer sees a read of mapped memory that holds no row (any more)");
    const ChildProcess::Result child =
        ChildProcess::runSelf(QStringList{QString::fromLatin1(kReadRow)} + arguments);
    const QString output = QString::fromLocal8Bit(child.output);
    const QString errors = QString::fromLocal8Bit(child.errors);
    const QString seen = output + errors;
    if (arguments.first() == QLatin1String("new"))
        QVERIFY2(output.contains(QLatin1String("same addresses")), qPrintable(seen));
    if (outcome == QLatin1String("poisoned")) {
        QVERIFY2(output.contains(QLatin1String("reading")), qPrintable(seen));
        QVERIFY2(!output.contains(QLatin1String("read ")), qPrintable(seen));
        QVERIFY2(errors.contains(QLatin1String("AddressSanitizer: use-after-poison")),
                 qPrintable(seen));
        QVERIFY2(child.exitCode != 0, qPrintable(seen));
    } else if (outcome == QLatin1String("refused")) {
        QCOMPARE(child.exitCode, kRefusedExitCode);
        QVERIFY2(output.contains(QLatin1String("refused: Bogus virtual array access")),
                 qPrintable(seen));
    } else {
        QCOMPARE(child.exitCode, 0);
        QVERIFY2(output.contains(outcome + QLatin1Char('\n')), qPrintable(seen));
        QVERIFY2(!errors.contains(QLatin1String("AddressSanitizer")), qPrintable(seen));
    }
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], kReadRow) == 0) {
        QCoreApplication app(argc, argv);
        return readRow(app.arguments());
    }
    QCoreApplication app(argc, argv);
    TstJpegBlockArrays test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_jpegblockarrays.moc"
