#include <icongroupwidget.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

#include "coverdownloader.h"
#include "coverlibraryprobe.h"
#include "coverpackageloader.h"
#include "pixelhelpers.h"

namespace {

using PixelHelpers::near;

const QColor kGreen(0x00, 0x92, 0x65);

// The suffix of the path picks the file format, so "p/Img1.jpg" really is a JPEG. The parent
// folders are made first because QImage::save() does not create them.
bool writePicture(const QString &path, const QSize &size = QSize(64, 36),
                  const QColor &colour = Qt::red)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path);
}

// Succeeds for empty bytes too, since writing nothing returns 0 and the size is 0; the
// "p/empty.jpg" row needs that. A short write counts as failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Resolves symbolic links, so an expected address still matches when the temporary directory is
// itself reached through a link. Gives an empty string for a path that does not exist.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// The names of the files in one folder that anything opened while this watches, as the kernel
// reports them.
class OpenedFiles
{
public:
    // The folder must exist by now, or no watch is added and isWatching() stays false. The watch
    // covers files directly in the folder, not those in sub-folders. IN_NONBLOCK lets take()
    // return when the queue is empty instead of hanging.
    explicit OpenedFiles(const QString &folder)
        : m_inotify(inotify_init1(IN_NONBLOCK))
    {
        m_watching =
            m_inotify >= 0 &&
            inotify_add_watch(m_inotify, QFile::encodeName(folder).constData(), IN_OPEN) >= 0;
    }
    ~OpenedFiles()
    {
        if (m_inotify >= 0)
            close(m_inotify);
    }
    bool isWatching() const { return m_watching; }

    // The files opened since the last call, each name once.
    QSet<QString> take()
    {
        QSet<QString> names;
        // A read hands over whole events only. One needs at most a 16-byte header and a name of
        // 255 characters with its terminator, 272 bytes, so at least one always fits.
        char buffer[4096];
        // Ends when read() returns -1 because no event is queued.
        for (ssize_t length; (length = read(m_inotify, buffer, sizeof buffer)) > 0;) {
            for (char *at = buffer; at < buffer + length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                // Listing the folder raises an open event as well, marked IN_ISDIR; leaving it out
                // means a mere listing does not count as reading a picture.
                if (!(event->mask & IN_ISDIR) && event->len > 0)
                    names.insert(QString::fromLocal8Bit(event->name));
                // The length counts the padding after the name, so header plus length lands
                // exactly on the next event.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int m_inotify;
    bool m_watching = false;
};

// Lets the grid's loading and decoding run dry, a turn of the workers and one of the event loop
// at a time, until a turn opens no file; the names of the files opened meanwhile.
QSet<QString> settle(OpenedFiles &opened)
{
    const auto drain = [] {
        QThreadPool::globalInstance()->waitForDone(); // the package loader's
        CoverDownloader::workers()->waitForDone();    // the thumbnails'
    };
    QSet<QString> read;
    for (;;) {
        drain();
        QCoreApplication::processEvents();
        drain();
        const QSet<QString> more = opened.take();
        if (more.isEmpty())
            return read;
        read += more;
    }
}

// @p count small pictures "<i>.png" in @p folder, each of a hue of its own (in steps of 7
// degrees, so that neighbours differ clearly).
bool writeNumberedPictures(const QString &folder, int count)
{
    // Hues wrap at 360: picture 51 gets 357 and picture 52 gets 364 % 360 = 4. As 7 and 360 share
    // no factor, no hue repeats within the first 360 pictures.
    for (int i = 0; i < count; ++i) {
        if (!writePicture(QDir(folder).filePath(QString("%1.png").arg(i)), QSize(64, 36),
                          QColor::fromHsv(i * 7 % 360, 255, 230)))
            return false;
    }
    return true;
}

// The picture cells a screen reader finds under @p root: the buttons it is told are on screen,
// each with the name it reads and the cell's place in the grid (column, row) from where the
// cell is, four columns of 153 x 86 pixels 12 apart.
QVector<QPair<QPoint, QString>> namedCells(QAccessibleInterface *root)
{
    QVector<QPair<QPoint, QString>> cells;
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface *child = root->child(i);
        if (!child)
            continue;
        cells += namedCells(child);
        auto *cell = qobject_cast<QAbstractButton *>(child->object());
        if (child->role() != QAccessible::Button || child->state().invisible || !cell ||
            cell->isCheckable()) // the package chips
            continue;
        const QPoint place(cell->x() / (153 + 12), cell->y() / (86 + 12));
        cells.append({place, child->text(QAccessible::Name)});
    }
    return cells;
}

// A grid over one package directory, shown at the cover picker's size and fully loaded.
class LoadedGrid
{
public:
    explicit LoadedGrid(const QString &directory)
    {
        IconGroupWidget::setPackageDirectory(directory);
        widget.reset(new IconGroupWidget);
        QSignalSpy finished(widget.data(), &IconGroupWidget::packagesLoadedFinished);
        widget->resize(656, 400);
        widget->show();
        // The mouse rests beside the grid, not on a cell it would light up: wherever the
        // platform left it (Qt 6's offscreen one starts it over the first cell).
        QCursor::setPos(widget->mapToGlobal(QPoint(widget->width() + 50, widget->height() + 50)));
        loaded = finished.wait(10000) && finished.count() == 1;
    }

    QAbstractButton *package(int index) const { return button("package_%1", index); }
    QAbstractButton *thumbnail(int index) const { return button("cover_%1", index); }
    int packageCount() const { return count("package_%1"); }
    int thumbnailCount() const { return count("cover_%1"); }
    // Clicks every thumbnail of the current package; the file names of the addresses it emits,
    // and "unreachable" for a thumbnail that a click at its place does not reach.
    QStringList pickAll() const
    {
        QSignalSpy picked(widget.data(), &IconGroupWidget::currentSelectedImageChanged);
        for (int i = 0; i < thumbnailCount(); ++i) {
            if (!CoverLibraryProbe::clickAtPlace(thumbnail(i)))
                return {QStringLiteral("unreachable")};
        }
        QStringList names;
        for (const QList<QVariant> &arguments : picked)
            names << QFileInfo(arguments.at(1).toUrl().toLocalFile()).fileName();
        return names;
    }

    // Dies with the LoadedGrid at the end of the test function, before cleanup() changes the
    // directory.
    QScopedPointer<IconGroupWidget> widget;
    bool loaded = false;

private:
    QAbstractButton *button(const char *name, int index) const
    {
        return CoverLibraryProbe::button(*widget, name, index);
    }
    int count(const char *name) const { return CoverLibraryProbe::count(*widget, name); }
};

} // namespace

class TestIconGroupWidget : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths at separate test locations, which keeps the user's own
    // folders out of the results.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs after each data row as well, so no row inherits the directory of the one before.
    void cleanup() { IconGroupWidget::setPackageDirectory(QString()); }

    void packagesAndPicturesInOrder_data();
    void packagesAndPicturesInOrder();
    void entriesLeavingTheirPackageAreSkipped_data();
    void entriesLeavingTheirPackageAreSkipped();
    void nothingToLoadStillFinishes_data();
    void nothingToLoadStillFinishes();
    void pickDeliversFullPictureAndAddress();
    void selectionSetBeforeLoadingIsApplied();
    void destroyingWhileLoadingIsSafe();
    void nothingIsReadUntilShown();
    void scrolledThumbnailAppearsFarOnesAreNotDecoded();
    void tallerGridShowsTheRowsItGains();
    void tabWalksThePicturesInOrder();
    void picturesInSightAreNamedForScreenReaders();
    void loaderStopsOnceCancelled();
    void installedSampleCoversAreTheFallback();
};

void TestIconGroupWidget::packagesAndPicturesInOrder_data()
{
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<QStringList>("manifests"); // "folder|json"
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("order"); // per package, comma-separated file names

    QTest::newRow("folders in natural order")
        << QStringList{"b/x.png", "a10/x.png", "a2/x.png"} << QStringList()
        << QStringList{"a2", "a10", "b"} << QStringList{"x.png", "x.png", "x.png"};
    // Numbers compare by value and case does not count: 1, 2, 10. A plain character comparison
    // would put "img10.png" before "img2.png".
    QTest::newRow("pictures in natural order, others ignored")
        << QStringList{"p/img10.png", "p/img2.png", "p/Img1.jpg", "p/notes.txt", "p/.hidden.png"}
        << QStringList() << QStringList{"p"} << QStringList{"Img1.jpg,img2.png,img10.png"};
    // The manifest's list decides alone: b.png exists in the folder but is not listed, so it is
    // not offered. Package q has no manifest and goes by its folder name.
    QTest::newRow("manifest gives name and order")
        << QStringList{"p/a.png", "p/b.png", "p/c.png", "q/z.png"}
        << QStringList{R"(p|{"name": "Nature", "images": ["c.png", "a.png"]})"}
        << QStringList{"Nature", "q"} << QStringList{"c.png,a.png", "z.png"};
    QTest::newRow("manifest without images lists the folder")
        << QStringList{"p/b.png", "p/a.png"} << QStringList{R"(p|{"name": "Only a name"})"}
        << QStringList{"Only a name"} << QStringList{"a.png,b.png"};
    QTest::newRow("broken manifest is ignored")
        << QStringList{"p/b.png", "p/a.png"} << QStringList{"p|{not json"} << QStringList{"p"}
        << QStringList{"a.png,b.png"};
    // The missing file, the second "a.png" and the number 7 drop out; "sub/b.png" stays because a
    // sub-folder still belongs to the package. That leaves a.png and b.png, and without a name the
    // folder's is used.
    QTest::newRow("missing and repeated manifest entries")
        << QStringList{"p/a.png", "p/sub/b.png"}
        << QStringList{R"(p|{"images": ["gone.png", "a.png", "sub/b.png", "a.png", 7]})"}
        << QStringList{"p"} << QStringList{"a.png,b.png"};
    QTest::newRow("package without pictures is left out")
        << QStringList{"empty/readme.txt", "p/a.png"} << QStringList() << QStringList{"p"}
        << QStringList{"a.png"};
}

void TestIconGroupWidget::packagesAndPicturesInOrder()
{
    QFETCH(QStringList, pictures);
    QFETCH(QStringList, manifests);
    QFETCH(QStringList, names);
    QFETCH(QStringList, order);

    QTemporaryDir dir;
    for (const QString &picture : pictures) {
        const QString path = dir.filePath(picture);
        QVERIFY(picture.endsWith(".txt") ? writeFile(path, "text") : writePicture(path));
    }
    for (const QString &manifest : manifests) {
        const QString folder = manifest.section('|', 0, 0);
        QVERIFY(
            writeFile(dir.filePath(folder + "/package.json"), manifest.section('|', 1).toUtf8()));
    }

    LoadedGrid grid(dir.path());
    QVERIFY(grid.loaded);
    QVERIFY(!grid.widget->isEmpty());
    QCOMPARE(grid.packageCount(), names.size());
    // The package switch shows only when there is something to switch between.
    QCOMPARE(grid.package(0)->isVisible(), names.size() > 1);
    for (int i = 0; i < names.size(); ++i) {
        if (i > 0)
            QVERIFY(CoverLibraryProbe::clickAtPlace(grid.package(i)));
        QVERIFY(grid.package(i)->isChecked());
        QCOMPARE(grid.widget->getCurrentName(), names.at(i));
        QCOMPARE(grid.pickAll(), order.at(i).split(','));
    }
}

void TestIconGroupWidget::entriesLeavingTheirPackageAreSkipped_data()
{
    QTest::addColumn<QString>("manifest"); // empty: no manifest; %1 is the outside picture
    QTest::addColumn<QString>("link");     // a symlink made in the covers directory, or empty
    QTest::addColumn<QString>("linkTarget");

    QTest::newRow("absolute path") << R"({"images": ["ok.png", "%1"]})"
                                   << ""
                                   << "";
    // Seen from p this is covers/outside.png, which the test does create, so the entry is skipped
    // for where it lies and not because it is missing.
    QTest::newRow("dot-dot") << R"({"images": ["ok.png", "../outside.png"]})"
                             << ""
                             << "";
    // The first entry climbs out of p, the second passes through sub and comes back into p; only
    // the second may be kept.
    QTest::newRow("dot-dot through a sub-folder")
        << R"({"images": ["sub/../../outside.png", "sub/../ok.png"]})"
        << ""
        << "";
    QTest::newRow("listed symlink to outside") << R"({"images": ["ok.png", "link.png"]})"
                                               << "p/link.png"
                                               << "secret";
    QTest::newRow("unlisted symlink to outside") << ""
                                                 << "p/link.png"
                                                 << "secret";
    QTest::newRow("symlinked package folder") << ""
                                              << "linked"
                                              << "elsewhere";
    // Its path begins with the covers directory's, but it is no folder in it.
    QTest::newRow("package folder linked to a sibling named alike") << ""
                                                                    << "linked"
                                                                    << "covers-evil";
}

// Each row adds one way out of the package to the same set of folders. p/ok.png is the only
// picture that belongs to a package in covers, so one package with that single picture is the
// expected result throughout.
void TestIconGroupWidget::entriesLeavingTheirPackageAreSkipped()
{
    QFETCH(QString, manifest);
    QFETCH(QString, link);
    QFETCH(QString, linkTarget);

    QTemporaryDir base;
    const QString covers = base.filePath("covers");
    const QString secret = base.filePath("elsewhere/secret.png");
    QVERIFY(writePicture(covers + "/p/ok.png"));
    QVERIFY(writePicture(covers + "/outside.png"));
    QVERIFY(writePicture(secret));
    QVERIFY(writePicture(base.filePath("covers-evil/evil.png")));
    // The folder has to exist for "sub/.." to resolve to a real place.
    QDir().mkpath(covers + "/p/sub");
    if (!manifest.isEmpty())
        QVERIFY(writeFile(covers + "/p/package.json", manifest.arg(secret).toUtf8()));
    if (!link.isEmpty()) {
        // "secret" stands for the outside picture; another target names a folder beside covers.
        const QString target = linkTarget == "secret" ? secret : base.filePath(linkTarget);
        QVERIFY(QFile::link(target, covers + "/" + link));
    }

    LoadedGrid grid(covers);
    QVERIFY(grid.loaded);
    QCOMPARE(grid.packageCount(), 1);
    QCOMPARE(grid.pickAll(), QStringList{"ok.png"});
}

void TestIconGroupWidget::nothingToLoadStillFinishes_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("createDirectory");

    QTest::newRow("empty directory") << QStringList() << true;
    QTest::newRow("missing directory") << QStringList() << false;
    QTest::newRow("loose pictures, no package") << QStringList{"a.png"} << true;
    QTest::newRow("only unreadable pictures") << QStringList{"p/bad.png", "p/empty.jpg"} << true;
}

// The finished signal must come even when there is nothing to offer, because callers wait for it.
// The row decides whether the directory exists and whether its files are real pictures.
void TestIconGroupWidget::nothingToLoadStillFinishes()
{
    QFETCH(QStringList, files);
    QFETCH(bool, createDirectory);

    QTemporaryDir base;
    const QString covers = base.filePath("covers");
    if (createDirectory)
        QVERIFY(QDir().mkpath(covers));
    for (const QString &file : files) {
        const QString path = covers + "/" + file;
        QVERIFY(file.startsWith("p/") ? writeFile(path, file == "p/bad.png" ? "garbage" : "")
                                      : writePicture(path));
    }

    IconGroupWidget::setPackageDirectory(covers);
    IconGroupWidget widget;
    // The widget is never shown here; asking isLoaded() is what starts the load, so the spy is
    // connected before that.
    QSignalSpy finished(&widget, &IconGroupWidget::packagesLoadedFinished);
    // Loading runs in the background: nothing is known right after construction.
    QVERIFY(!widget.isLoaded());
    QVERIFY(!widget.isEmpty());
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.count(), 1);
    QVERIFY(widget.isLoaded());
    // The same question gave false before the load ended: the grid calls itself empty only once it
    // knows.
    QVERIFY(widget.isEmpty());
    QCOMPARE(widget.getCurrentName(), QString());
    int package = -1;
    int picture = -1;
    widget.getCurrentSelected(package, picture);
    QCOMPARE(package, -1);
    QCOMPARE(picture, -1);
}

void TestIconGroupWidget::pickDeliversFullPictureAndAddress()
{
    QTemporaryDir dir;
    QVERIFY(writePicture(dir.filePath("p/a.png"), QSize(640, 360), Qt::red));
    QVERIFY(writePicture(dir.filePath("p/b.png"), QSize(600, 600), Qt::blue));
    // An unreadable and a truncated picture between them: the rest still shows.
    QVERIFY(writeFile(dir.filePath("p/a1.png"), "not a picture"));
    QFile valid(dir.filePath("p/b.png"));
    QVERIFY(valid.open(QIODevice::ReadOnly));
    QVERIFY(writeFile(dir.filePath("p/a2.png"), valid.read(60)));
    // A cut-off JPEG decodes "successfully" with a grey bottom; offering it would show a
    // thumbnail whose click can never deliver the picture.
    QImage noise(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb(x * 37 % 256, y * 53 % 256, (x * y) % 256));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && noise.save(&buffer, "JPEG", 95));
    QVERIFY(writeFile(dir.filePath("p/a3.jpg"), jpeg.left(jpeg.size() * 2 / 3)));

    LoadedGrid grid(dir.path());
    QVERIFY(grid.loaded);
    // The broken ones leave the grid as their cells try to show them.
    QTRY_COMPARE(grid.thumbnailCount(), 2);
    QSignalSpy picked(grid.widget.data(), &IconGroupWidget::currentSelectedImageChanged);

    QVERIFY(CoverLibraryProbe::clickAtPlace(grid.thumbnail(1)));
    QCOMPARE(picked.count(), 1);
    const QPixmap pixmap = picked.at(0).at(0).value<QPixmap>();
    QCOMPARE(pixmap.size(), QSize(600, 600));
    QCOMPARE(pixmap.toImage().pixelColor(300, 300), QColor(Qt::blue));
    QCOMPARE(picked.at(0).at(1).toUrl(), QUrl::fromLocalFile(canonical(dir.filePath("p/b.png"))));
    int package = -1;
    int picture = -1;
    grid.widget->getCurrentSelected(package, picture);
    QCOMPARE(package, 0);
    QCOMPARE(picture, 1);

    // The pick is framed in green; the other thumbnail is not.
    auto frameColour = [&grid](int index) {
        QAbstractButton *thumbnail = grid.thumbnail(index);
        return thumbnail->grab().toImage().pixelColor(1, thumbnail->height() / 2);
    };
    QVERIFY(near(frameColour(1), kGreen));
    QVERIFY(!near(frameColour(0), kGreen));

    grid.widget->setCurrentSelected(0, -1);
    grid.widget->getCurrentSelected(package, picture);
    QCOMPARE(package, 0);
    QCOMPARE(picture, -1);
    QVERIFY(!near(frameColour(1), kGreen));

    grid.widget->setCurrentSelected(0, 0);
    grid.widget->getCurrentSelected(package, picture);
    QCOMPARE(picture, 0);
    QVERIFY(near(frameColour(0), kGreen));
    QCOMPARE(picked.count(), 1);
}

void TestIconGroupWidget::selectionSetBeforeLoadingIsApplied()
{
    QTemporaryDir dir;
    QVERIFY(writePicture(dir.filePath("a/x.png")));
    QVERIFY(writePicture(dir.filePath("b/x.png")));
    QVERIFY(writePicture(dir.filePath("b/y.png")));

    IconGroupWidget::setPackageDirectory(dir.path());
    IconGroupWidget widget;
    QSignalSpy finished(&widget, &IconGroupWidget::packagesLoadedFinished);
    // Package 1 and picture 1 cannot be looked up yet, so they have to be remembered and applied
    // when the load ends. The widget is never shown, so the wait below also counts on this call to
    // start the load.
    widget.setCurrentSelected(1, 1);
    QVERIFY(finished.wait(10000));
    int package = -1;
    int picture = -1;
    widget.getCurrentSelected(package, picture);
    QCOMPARE(package, 1);
    QCOMPARE(picture, 1);
    QCOMPARE(widget.getCurrentName(), QString("b"));
}

void TestIconGroupWidget::destroyingWhileLoadingIsSafe()
{
    QTemporaryDir dir;
    // Forty large pictures give the worker enough to do that it is likely still busy when the
    // widget goes.
    for (int i = 0; i < 40; ++i)
        QVERIFY(writePicture(dir.filePath(QString("p/%1.png").arg(i)), QSize(1200, 900)));
    IconGroupWidget::setPackageDirectory(dir.path());

    // Destroyed while the worker decodes: its result goes nowhere (a sanitizer build sees any
    // access to the dead widget).
    {
        IconGroupWidget widget;
        QVERIFY(!widget.isLoaded()); // asked, so it loads
    }
    // Waits for the worker first and then handles events, so that a result queued for the dead
    // widget would be delivered here, within the test.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
    QCoreApplication::processEvents();

    // Destroyed before the worker gets a thread: it then opens no picture at all. The pool's
    // only thread is held until the widget is gone, and the kernel tells which files were
    // opened.
    OpenedFiles opened(dir.filePath("p"));
    QVERIFY(opened.isWatching());
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore hold;
    QSemaphore held;
    pool->start([&] {
        held.release();
        hold.acquire();
    });
    // Goes on only when the blocking task holds the single thread. Without this the loader could
    // be given the thread before the widget is destroyed.
    held.acquire();
    {
        IconGroupWidget widget;
        QVERIFY(!widget.isLoaded()); // asked, so it loads
    }
    // Released after the widget's scope has closed, so the queued load first runs when its widget
    // is gone. The wait that follows also keeps both semaphores alive until the task has finished
    // with them.
    hold.release();
    QVERIFY(pool->waitForDone(10000));
    pool->setMaxThreadCount(threads);
    QCOMPARE(opened.take(), QSet<QString>());
}

void TestIconGroupWidget::nothingIsReadUntilShown()
{
    // Every avatar maker makes a grid; one that is never opened costs no reading.
    QTemporaryDir dir;
    QVERIFY(writeNumberedPictures(dir.filePath("p"), 3));
    IconGroupWidget::setPackageDirectory(dir.path());
    OpenedFiles opened(dir.filePath("p"));
    QVERIFY(opened.isWatching());

    IconGroupWidget widget;
    QSignalSpy finished(&widget, &IconGroupWidget::packagesLoadedFinished);
    // Asking for the name or the selection must not start a load, unlike isLoaded().
    QCOMPARE(widget.getCurrentName(), QString());
    int package = -1;
    int picture = -1;
    widget.getCurrentSelected(package, picture);
    // Gives a load started by mistake the time to run, so that its opens would show up in take().
    QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
    QCoreApplication::processEvents();
    QCOMPARE(opened.take(), QSet<QString>());
    QCOMPARE(finished.count(), 0);

    widget.resize(656, 400);
    widget.show();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(widget.getCurrentName(), QString("p"));
    QSet<QString> read;
    // take() empties the queue on each call, so the names are added up while the macro evaluates
    // the expression again and again, until all three files have been opened.
    QTRY_COMPARE((read += opened.take()).size(), 3);
}

void TestIconGroupWidget::scrolledThumbnailAppearsFarOnesAreNotDecoded()
{
    // 300 cells in four columns of 153 x 86: five rows are in sight, 75 rows in all.
    constexpr int kCount = 300;
    QTemporaryDir dir;
    QVERIFY(writeNumberedPictures(dir.filePath("p"), kCount));
    // Starts after the pictures are written, or writing them would count as opening.
    OpenedFiles opened(dir.filePath("p"));
    QVERIFY(opened.isWatching());
    // The same formula as in writeNumberedPictures(), so a cell's centre tells which picture it
    // shows.
    const auto colourOf = [](int index) { return QColor::fromHsv(index * 7 % 360, 255, 230); };
    const auto shows = [&](QAbstractButton *cell, int index) {
        // The cell is tested first because a polled index may not have one yet.
        return cell &&
               near(cell->grab().toImage().pixelColor(cell->rect().center()), colourOf(index));
    };

    LoadedGrid grid(dir.path());
    QVERIFY(grid.loaded);
    // Cell 19 closes the fifth row of four, the last one in sight.
    QTRY_VERIFY(shows(grid.thumbnail(19), 19));
    QVERIFY(shows(grid.thumbnail(0), 0));
    QVERIFY(!grid.thumbnail(kCount - 1));
    // In sight and a screen below: about ten rows of four. Nothing near the end was read.
    QSet<QString> read = settle(opened);
    // At least the 20 cells in sight, and about 40 with the screen below; 60 leaves room for a few
    // rows more.
    QVERIFY2(read.size() >= 20 && read.size() <= 60, qPrintable(QString::number(read.size())));
    for (int i = 100; i < kCount; ++i)
        QVERIFY2(!read.contains(QString("%1.png").arg(i)), qPrintable(QString::number(i)));

    auto *bar = grid.widget->findChild<QScrollArea *>()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    QTRY_VERIFY(shows(grid.thumbnail(kCount - 1), kCount - 1));
    QVERIFY(!grid.thumbnail(0));
    // The last screen and the one above it; the middle was skipped over.
    read = settle(opened);
    QVERIFY2(read.size() >= 20 && read.size() <= 60, qPrintable(QString::number(read.size())));
    // The last two screens hold about cells 260 to 299, so 60 to 199 is well clear of both ends of
    // the list.
    for (int i = 60; i < 200; ++i)
        QVERIFY2(!read.contains(QString("%1.png").arg(i)), qPrintable(QString::number(i)));
}

void TestIconGroupWidget::tallerGridShowsTheRowsItGains()
{
    // Four columns of 153 x 86: five rows in sight at 400 high, about nine at 800, at the same
    // width.
    QTemporaryDir dir;
    QVERIFY(writeNumberedPictures(dir.filePath("p"), 120));
    LoadedGrid grid(dir.path());
    QVERIFY(grid.loaded);
    // Cells 16 to 19 form the fifth row and 32 to 35 the ninth, so 19 is in sight at 400 high and
    // 35 only at 800.
    QTRY_VERIFY(grid.thumbnail(19));
    QVERIFY(!grid.thumbnail(35));

    grid.widget->resize(656, 800);
    QTRY_VERIFY(grid.thumbnail(35));
    // The cell can exist before its picture is decoded, so its colour is waited for separately.
    QTRY_VERIFY(near(grid.thumbnail(35)->grab().toImage().pixelColor(
                         grid.thumbnail(35)->rect().center()),
                     QColor::fromHsv(35 * 7 % 360, 255, 230)));
}

void TestIconGroupWidget::tabWalksThePicturesInOrder()
{
    // Only the cells in sight exist: Tab still goes from each picture to the next, scrolling.
    QTemporaryDir dir;
    QVERIFY(writeNumberedPictures(dir.filePath("p"), 120));
    LoadedGrid grid(dir.path());
    QVERIFY(grid.loaded);
    // Without an active window there is no focus widget to send keys to.
    QVERIFY(QTest::qWaitForWindowActive(grid.widget.data()));
    grid.thumbnail(0)->setFocus(Qt::TabFocusReason);
    auto *area = grid.widget->findChild<QScrollArea *>();
    // Going to 45 leaves the 20 cells first in sight far behind, so the grid must scroll and reuse
    // cells along the way.
    for (int i = 1; i <= 45; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        QCOMPARE(focused->objectName(), QString("cover_%1").arg(i));
        // The cell's rectangle in viewport coordinates: it must be wholly in sight, not just
        // touched by the scrolling.
        const QRect inViewport(focused->mapTo(area->viewport(), QPoint()), focused->size());
        QVERIFY2(area->viewport()->rect().contains(inViewport),
                 qPrintable(QString("%1: %2,%3 %4x%5 in %6x%7")
                                .arg(i)
                                .arg(inViewport.x())
                                .arg(inViewport.y())
                                .arg(inViewport.width())
                                .arg(inViewport.height())
                                .arg(area->viewport()->width())
                                .arg(area->viewport()->height())));
    }
    for (int i = 44; i >= 40; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("cover_%1").arg(i));
    }
    // Space picks the focused picture.
    QSignalSpy picked(grid.widget.data(), &IconGroupWidget::currentSelectedImageChanged);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(picked.count(), 1);
    QCOMPARE(QFileInfo(picked.at(0).at(1).toUrl().toLocalFile()).fileName(), QString("40.png"));

    // Scrolled away, the focused cell is reused; Tab goes on among the pictures in sight.
    auto *bar = area->verticalScrollBar();
    bar->setValue(bar->maximum());
    // The reused cell would stand for another picture, so the focus must have left it.
    QVERIFY(!QApplication::focusWidget()->objectName().startsWith("cover_"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    const QString name = QApplication::focusWidget()->objectName();
    // The last five of 30 rows hold cells 100 to 119. mid(6) drops "cover_" to leave the number.
    QVERIFY2(name.startsWith("cover_") && name.mid(6).toInt() >= 100, qPrintable(name));
    QVERIFY(QApplication::focusWidget()->isVisible());
}

void TestIconGroupWidget::picturesInSightAreNamedForScreenReaders()
{
    // A screen reader finds every picture in sight by its name ("<i>.png" is read as "<i>"), at
    // the top and where reused cells show other pictures after scrolling.
    QTemporaryDir dir;
    QVERIFY(writeNumberedPictures(dir.filePath("p"), 120));
    LoadedGrid grid(dir.path());
    QVERIFY(grid.loaded);
    QTRY_VERIFY(grid.thumbnail(0));
    auto *area = grid.widget->findChild<QScrollArea *>();
    QScrollBar *bar = area->verticalScrollBar();
    QAccessibleInterface *library = QAccessible::queryAccessibleInterface(grid.widget.data());
    QVERIFY(library);
    for (const int scroll : {0, bar->maximum() / 2, bar->maximum()}) {
        bar->setValue(scroll);
        // The rows of 86 pixels, 98 apart, that the viewport shows some of.
        QSet<QString> inSight;
        const int shown = area->viewport()->height();
        for (int row = 0; row < 30; ++row) {
            if (row * 98 < scroll + shown && row * 98 + 86 > scroll) {
                for (int column = 0; column < 4; ++column)
                    inSight.insert(QString::number(row * 4 + column));
            }
        }
        QSet<QString> read;
        for (const auto &cell : namedCells(library)) {
            QCOMPARE(cell.second, QString::number(cell.first.y() * 4 + cell.first.x()));
            read.insert(cell.second);
        }
        QCOMPARE(read, inSight);
    }
}

void TestIconGroupWidget::loaderStopsOnceCancelled()
{
    // What the widget's destructor relies on: a cancelled load decodes no further picture.
    QTemporaryDir dir;
    for (int i = 0; i < 3; ++i)
        QVERIFY(writePicture(dir.filePath(QString("p/%1.png").arg(i))));
    std::atomic_bool cancelled(false);
    // This first run, with the flag clear, shows that the folder does load, so the empty result
    // below comes from the flag alone.
    const QVector<CoverPackage> all = CoverPackageLoader::load(dir.path(), {32, 32}, cancelled);
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.first().entries.size(), 3);
    cancelled = true;
    QVERIFY(CoverPackageLoader::load(dir.path(), {32, 32}, cancelled).isEmpty());
}

void TestIconGroupWidget::installedSampleCoversAreTheFallback()
{
    const QString installed =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/avatarkit/covers");
    // Counts on no directory being set, which cleanup() sees to after the earlier tests.
    QCOMPARE(IconGroupWidget::packageDirectory(), installed);

    LoadedGrid grid{QString()};
    QVERIFY(grid.loaded);
    QVERIFY(!grid.widget->isEmpty());
    // Needs the sample covers in place beside the test's binary directory; without them these
    // checks fail.
    QVERIFY(grid.packageCount() >= 2);
    QVERIFY(!grid.widget->getCurrentName().isEmpty());
    QVERIFY(grid.thumbnailCount() > 0);
}

// The class is declared in a source file, so its generated meta-object code has to be included
// below for the slots to be found and linked.
QTEST_MAIN(TestIconGroupWidget)
#include "tst_icongroupwidget.moc"
