/*
 * Drives a cover grid widget, and in two tests the downloader beneath it, against a small HTTP
 * server that runs in the same process and event loop. A test registers routes for an index and
 * its pictures, opens a grid on the index address, waits for the finished signal and then compares
 * what clicks deliver, what the server counted and which files lie in the cache. The cache is
 * moved into a fresh temporary folder before each test, and the index address and transfer timeout
 * are static settings of the widget, so they must be set before a grid is made.
 */
#include <icongroupwidget.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include "coverdownloader.h"
#include "coverlibraryprobe.h"

#include <zlib.h>

namespace {

constexpr int kTestTimeout = 600; // ms without a byte before a transfer is given up
// Tests sample pixel (100, 60), the centre of this size, and expect the grid's cells to keep its
// 5:3 shape.
const QSize kPictureSize(200, 120);

// PNG is lossless and the picture has one colour, so a test can compare a decoded pixel with the
// colour exactly. The same colour gives the same bytes within a run, which lets a test call this
// again to get a matching hash.
QByteArray png(const QColor &colour)
{
    QImage image(kPictureSize, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A picture that does not compress: about 3 bytes a pixel.
QByteArray noisePng(int side, quint32 seed)
{
    // Sizes follow from the side: 24 gives 24 * 24 * 3 = 1728 bytes of pixels, 128 gives about 48
    // KB and 700 about 1.47 million bytes, and noise leaves PNG nothing to shrink.
    QImage image(side, side, QImage::Format_RGB32);
    // A fixed seed makes the picture, and so its length and hash, the same in each run; different
    // seeds keep pictures of one size distinct.
    QRandomGenerator random(seed);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        // One random number fills a whole pixel. The top byte is forced to 0xff because RGB32
        // expects it so, which leaves 24 random bits.
        for (int x = 0; x < side; ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// @p chunk @p repeats times over, gzip-compressed a piece at a time, so that what it inflates
// to never has to be held.
QByteArray gzip(const QByteArray &chunk, int repeats)
{
    // The zeroed struct leaves the allocator fields null, which zlib takes as a request for its
    // default allocators.
    z_stream stream{};
    // 15 window bits plus 16: a gzip wrapper rather than zlib's own.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return {};
    QByteArray out;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    // The same chunk is fed again on each round, so 400 rounds of 1 MB need only one 1 MB chunk in
    // memory. With no rounds at all the stream would never be finished and the result would be
    // empty.
    for (int i = 0; i < repeats; ++i) {
        // The stream must be finished exactly once, with the last piece; earlier pieces go in
        // without a flush so that zlib can compress across their borders.
        const bool last = i == repeats - 1;
        // deflate() moves next_in and lowers avail_in as it reads, so both are set again for each
        // round. The cast is there because zlib's field is not const, although the input is only
        // read.
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(chunk.data()));
        stream.avail_in = uInt(chunk.size());
        // A completely filled output buffer may mean that more output is waiting, so deflate() is
        // called again until it leaves room. This holds for the finishing call too, whose trailer
        // would otherwise be lost.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            // avail_out is what remained unused, so the difference is what this call produced:
            // with 65536 bytes offered and 65000 left, 536 are appended.
            out.append(buffer.constData(), buffer.size() - int(stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

// Lower-case hex, the form in which the index entries carry their hash.
QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Hash and size are taken from the bytes themselves, so an entry is truthful until a test
// overwrites one of its keys. The address may be relative, in which case it is resolved against
// the index's own address.
QJsonObject entry(const QString &url, const QByteArray &bytes)
{
    return {{"url", url}, {"sha256", sha256(bytes)}, {"size", bytes.size()}};
}

// The name is the id in upper case, so that a test which finds "ZETA" knows that the name is shown
// and not the id "zeta".
QJsonObject package(const QString &id, const QString &version, const QJsonArray &images)
{
    return {{"id", id}, {"name", id.toUpper()}, {"version", version}, {"images", images}};
}

// Indented JSON, which is fine for a few entries; cachedIndex() writes its own compact form
// because of the size limit on an index.
QByteArray index(const QJsonArray &packages)
{
    return QJsonDocument(QJsonObject{{"packages", packages}}).toJson();
}

// Worked out on each call and not stored, because init() points XDG_CACHE_HOME at another folder
// for each test.
QString coverCache()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("covers"));
}

// Every file under @p root, relative to it, sorted.
QStringList filesUnder(const QString &root)
{
    // Hidden files are included so that the ".complete.json" markers and leftovers with a leading
    // dot are seen. Folders are not listed, so an empty one goes unnoticed, and a root that does
    // not exist gives an empty list.
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// Hands out TLS sockets that present @p certificate, once their handshake has begun.
class TlsServer : public QTcpServer
{
public:
    TlsServer(const QSslCertificate &certificate, const QSslKey &key)
        : m_certificate(certificate)
        , m_key(key)
    {}

protected:
    // Replaces the default, which would hand out plain TCP sockets. A socket made here has to be
    // queued with addPendingConnection(), or nextPendingConnection() would never return it.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        // On failure the socket owns no connection and has not been queued, so it is deleted here
        // and nobody else learns of it.
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Certificate and key have to be in place before startServerEncryption(), since the
        // handshake presents them.
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        socket->startServerEncryption();
        // Queued without waiting for the handshake to end. The receiver just waits for readyRead,
        // which comes once decrypted bytes are there, so PictureServer treats both kinds of socket
        // alike.
        addPendingConnection(socket);
    }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
};

// A small HTTP/1.1 server: each path answers with a status and body, optionally after a delay,
// with the body held back, trickled, compressed or cut short with the connection left open.
class PictureServer : public QObject
{
public:
    // Kept apart from -1, which stands for the true length of the body, so that both can be asked
    // for through Route::length.
    static constexpr qint64 kNoLength = -2; // no Content-Length: the body ends with the connection

    // What one path answers. The defaults give an immediate, complete answer with a correct
    // length; a test changes single fields to get one kind of misbehaviour.
    struct Route
    {
        // Not explicit, so that a body in braces, as in route("a.png", {a}), is enough for a plain
        // 200 answer.
        Route(const QByteArray &body = QByteArray(), int status = 200)
            : body(body)
            , status(status)
        {}
        QByteArray body;
        int status = 200;
        QByteArray location;
        // Holds back the whole answer, head included, and the request counts towards
        // peakRequests() for as long.
        int delayMs = 0;
        // With 0 or more, that many bytes of the body go out and then nothing, with the connection
        // open; -1 turns this off. It takes precedence over trickleMs.
        int stallAfter = -1;
        QByteArray encoding; // Content-Encoding claimed for body
        QByteArray gzipped;  // sent instead of body to a client that accepts gzip
        qint64 length = -1;  // Content-Length; -1: the body's own
        int bodyAfterMs = 0; // the head goes first, the body this much later
        int trickleMs = 0;   // the body goes in pieces of trickleBytes this far apart
        int trickleBytes = 1;
    };

    // Plain http, or https with @p certificate.
    explicit PictureServer(const QSslCertificate &certificate = QSslCertificate(),
                           const QSslKey &key = QSslKey())
        : m_server(certificate.isNull() ? new QTcpServer : new TlsServer(certificate, key))
        , m_scheme(certificate.isNull() ? "http" : "https")
    {
        // One signal may stand for several waiting connections, so the queue is drained each time.
        connect(m_server.data(), &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                serve(socket);
        });
    }

    // On @p port, or on any free one.
    bool listen(quint16 port = 0)
    {
        // Port 0 lets the system choose a free port. The port is stored because serverPort() no
        // longer tells it once the server is closed, while url() and resume() still need it.
        const bool listening = m_server->listen(QHostAddress::LocalHost, port);
        m_port = m_server->serverPort();
        return listening;
    }
    // Back on the port it had before stop().
    bool resume() { return listen(m_port); }
    // Addresses keep their port, so that they can be asked for while nothing answers.
    void stop()
    {
        // Closing only ends the accepting of new connections; the open ones are aborted one by
        // one. They are found as children of this object, which works because serve() takes them
        // over from the QTcpServer. The list is a copy and the sockets are deleted later, so
        // aborting while walking it does no harm.
        m_server->close();
        for (QTcpSocket *socket : findChildren<QTcpSocket *>())
            socket->abort();
    }
    QString url(const QString &path) const
    {
        // The numeric address is the one that listen() binds and the one that the https test's
        // certificate is issued for. The path goes in last, so that percent signs in it, as in
        // "..%2Fevil.png", are not taken for placeholders.
        return QStringLiteral("%1://127.0.0.1:%2/%3").arg(m_scheme).arg(m_port).arg(path);
    }
    // The key is compared with the path as it stands in the request, so an address with percent
    // signs has to be registered in its encoded form. A path registered again replaces its old
    // answer for later requests.
    void route(const QString &path, const Route &route)
    {
        m_routes.insert('/' + path.toUtf8(), route);
    }
    // @p hops redirects, each to the next, ending at @p target.
    QString redirectChain(int hops, const QString &name, const QString &target)
    {
        // For 2 hops, name "b.png" and target "p/b.png", /hop2/b.png leads to /hop1/b.png and that
        // to /p/b.png, and "hop2/b.png" is returned. Each address on the way ends in the same file
        // name. With 0 hops no route would be made, so callers use the plain address then.
        for (int hop = hops; hop >= 1; --hop) {
            Route redirect;
            redirect.status = 302;
            redirect.location = hop == 1
                                    ? ('/' + target.toUtf8())
                                    : QStringLiteral("/hop%1/%2").arg(hop - 1).arg(name).toUtf8();
            route(QStringLiteral("hop%1/%2").arg(hop).arg(name), redirect);
        }
        return QStringLiteral("hop%1/%2").arg(hops).arg(name);
    }
    // The most requests that were waiting for their head at one moment. A request stops counting
    // when its head is written, so overlap shows only on routes with a delay.
    int peakRequests() const { return m_peak; }
    int openConnections() const { return m_open; }
    // Counts requests that arrived whole, including those answered with 404; a path that was never
    // asked for gives 0.
    int requestsFor(const QString &path) const { return m_asked.value('/' + path.toUtf8()); }
    // How often the body of @p path began to go out, the head having gone already.
    int bodiesSentFor(const QString &path) const { return m_bodies.value('/' + path.toUtf8()); }

private:
    void serve(QTcpSocket *socket)
    {
        // Moves the socket from the QTcpServer to this object, where stop() looks for it and where
        // it is destroyed with the server at the latest.
        socket->setParent(this);
        ++m_open;
        // Runs for a close from either side and for abort(), so m_open always falls back once for
        // each connection taken.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --m_open;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // A request may arrive in several pieces, so the bytes are gathered for each socket
            // until the blank line that ends the head.
            QByteArray &request = m_requests[socket];
            request += socket->readAll();
            if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
                return;
            // One answer for each connection, in keeping with the "Connection: close" sent below;
            // whatever else arrives on it is ignored.
            socket->setProperty("answered", true);
            // The second word of the request line: "GET /p/a.png HTTP/1.1" gives "/p/a.png".
            const QByteArray path = request.split(' ').value(1);
            // The leading line break ties the match to the start of a header, and [^\r]* keeps it
            // from running on into the next one.
            const bool acceptsGzip = QRegularExpression("\r\naccept-encoding:[^\r]*gzip",
                                                        QRegularExpression::CaseInsensitiveOption)
                                         .match(QString::fromLatin1(request))
                                         .hasMatch();
            // Ends the life of the reference request, so everything needed from it has been read
            // above.
            m_requests.remove(socket);
            ++m_asked[path];
            // A copy, because the compressed variant may replace its body below and because a
            // later route() call must not alter an answer that is already under way.
            Route route = m_routes.value(path, Route("missing", 404));
            if (acceptsGzip && !route.gzipped.isEmpty()) {
                route.body = route.gzipped;
                route.encoding = "gzip";
            }
            // Counted up here and down when the head is written, so the peak is taken over
            // requests held by delayMs.
            m_peak = std::max(m_peak, ++m_serving);
            QTimer::singleShot(route.delayMs, socket, [this, socket, route, path] {
                --m_serving;
                QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\n";
                // Without this header the client can tell the end of the body only by the closing
                // of the connection. A length that was set explicitly is sent even where it
                // contradicts the body.
                if (route.length != kNoLength) {
                    const qint64 length = route.length >= 0 ? route.length : route.body.size();
                    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
                }
                if (!route.encoding.isEmpty())
                    head += "Content-Encoding: " + route.encoding + "\r\n";
                if (!route.location.isEmpty())
                    head += "Location: " + route.location + "\r\n";
                head += "Connection: close\r\n\r\n";
                socket->write(head);
                // Sent within the same call when no gap is asked for, so that head and body may
                // reach the client together.
                if (route.bodyAfterMs == 0) {
                    sendBody(socket, route, path);
                    return;
                }
                // Gone with the socket when the client hangs up first.
                QTimer::singleShot(route.bodyAfterMs, socket,
                                   [this, socket, route, path] { sendBody(socket, route, path); });
            });
        });
    }

    void sendBody(QTcpSocket *socket, const Route &route, const QByteArray &path)
    {
        // Counts the start of a body, not its end, and counts an empty one as well. A test that
        // expects 0 here proves that the client hung up between head and body.
        ++m_bodies[path];
        if (route.stallAfter >= 0) {
            socket->write(route.body.left(route.stallAfter));
            return; // and nothing more, with the connection left open
        }
        if (route.trickleMs <= 0) {
            // disconnectFromHost() first sends what is still buffered, so the body goes out whole
            // before the connection closes.
            socket->write(route.body);
            socket->disconnectFromHost();
            return;
        }
        // A child of the socket, so that it stops by itself when the client hangs up in the
        // middle.
        auto *trickle = new QTimer(socket);
        // The lambda holds its captures as constants, so the running position lives behind a
        // pointer that it can write through.
        auto sent = QSharedPointer<int>::create(0);
        // The first piece goes out one interval after the start: 6 pieces 300 ms apart end after
        // 1800 ms. mid() returns just what is left when the last piece is shorter.
        connect(trickle, &QTimer::timeout, socket, [socket, trickle, route, sent] {
            socket->write(route.body.mid(*sent, route.trickleBytes));
            *sent += route.trickleBytes;
            if (*sent < route.body.size())
                return;
            // The closing of the connection takes a moment, so the timer is stopped first and
            // cannot tick again meanwhile.
            trickle->stop();
            socket->disconnectFromHost();
        });
        trickle->start(route.trickleMs);
    }

    QScopedPointer<QTcpServer> m_server;
    QString m_scheme;
    quint16 m_port = 0;
    QHash<QByteArray, Route> m_routes;
    // Heads that have not arrived completely yet, by connection.
    QHash<QTcpSocket *, QByteArray> m_requests;
    QHash<QByteArray, int> m_asked;
    QHash<QByteArray, int> m_bodies;
    // Requests whose head has not been sent yet; m_peak is the highest value this reached.
    int m_serving = 0;
    int m_open = 0;
    int m_peak = 0;
};

// A grid over a package index, in a host's window at the cover picker's size.
class DownloadedGrid
{
public:
    explicit DownloadedGrid(const QUrl &index, int waitMs = 10000)
        : window(new QWidget)
    {
        // The address is a static setting that the widget takes up, so it has to be set before the
        // widget is made.
        IconGroupWidget::setPackageIndexUrl(index);
        widget = new IconGroupWidget;
        auto *layout = new QVBoxLayout(window.data());
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(widget);
        // Connected before the event loop runs in wait() or in the test, so that an early end of
        // loading is recorded as well.
        finished.reset(new QSignalSpy(widget, &IconGroupWidget::packagesLoadedFinished));
        // The margins of 16 on each side leave 656 by 400 for the grid. Four cells of 153 with
        // three gaps of 12 take 648 of that width.
        window->resize(656 + 32, 400 + 32);
        window->show();
        // The result is dropped on purpose here: a test looks at finished->count(), which is 0
        // after a timeout. With waitMs at 0 the constructor returns at once, and the test can look
        // at the grid while pictures are still on their way.
        if (waitMs > 0)
            finished->wait(waitMs);
    }

    // The name is a pattern such as "cover_%1", whose placeholder stands for the index.
    QAbstractButton *button(const char *name, int index) const
    {
        return CoverLibraryProbe::button(*widget, name, index);
    }
    int count(const char *name) const { return CoverLibraryProbe::count(*widget, name); }
    // Clicks @p button where it shows; false, failing the test with the button's name, when
    // that click reaches anything else.
    static bool reach(QAbstractButton *button)
    {
        if (CoverLibraryProbe::clickAtPlace(button))
            return true;
        // qFail() records the failure but does not leave the test, so callers have to act on the
        // false that follows. A null button is named as "null" in the message.
        QTest::qFail(qPrintable(QStringLiteral("%1 cannot be reached by a click")
                                    .arg(button ? button->objectName() : QStringLiteral("null"))),
                     __FILE__, __LINE__);
        return false;
    }
    QStringList packageNames() const
    {
        // The text of the chips in their order on screen. With a lone package there are no chips
        // and the current name stands in; an empty grid gives an empty list.
        QStringList names;
        for (int i = 0; i < count("package_%1"); ++i)
            names << button("package_%1", i)->text();
        if (names.isEmpty() && !widget->getCurrentName().isEmpty())
            names << widget->getCurrentName(); // one package shows no strip
        return names;
    }
    // Clicks every thumbnail of package @p package; the addresses and pictures it delivers.
    QList<QPair<QUrl, QImage>> pickAll(int package = 0) const
    {
        // A user picks the package unless it shows already (a lone package has no strip).
        int current = -1;
        int picture = -1;
        // Where the grid reports no current package, current stays at -1 and no chip is clicked;
        // the loop over the covers then decides what is returned.
        widget->getCurrentSelected(current, picture);
        if (current >= 0 && current != package && !reach(button("package_%1", package)))
            return {};
        // Set up after the chip was clicked, so that nothing the change of package may announce is
        // taken for a picked cover.
        QSignalSpy picked(widget, &IconGroupWidget::currentSelectedImageChanged);
        // Covers are clicked in index order, so the picks come back in that order. If one cannot
        // be reached, the result is empty rather than partial.
        for (int i = 0; i < count("cover_%1"); ++i) {
            if (!reach(button("cover_%1", i)))
                return {};
        }
        QList<QPair<QUrl, QImage>> picks;
        // The signal carries the picture first and its address second; the pair has them the other
        // way round.
        for (const QList<QVariant> &arguments : picked)
            picks.append({arguments.at(1).toUrl(), arguments.at(0).value<QPixmap>().toImage()});
        return picks;
    }
    QStringList pickedUrls(int package = 0) const
    {
        QStringList urls;
        for (const auto &pick : pickAll(package))
            urls << pick.first.toString();
        return urls;
    }

    // Members are destroyed in reverse order, so the spy goes before the window, which then takes
    // the widget with it as its child.
    QScopedPointer<QWidget> window;
    IconGroupWidget *widget = nullptr; // the window's
    QScopedPointer<QSignalSpy> finished;
};

} // namespace

// Each private slot is one test, and a slot ending in _data supplies the rows for the test of the
// same name. init() and cleanup() run around each row, so rows share neither server nor cache.
class TestCoverDownload : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void picturesAppearInIndexOrder();
    void everyPackageIsReachableHoweverItArrives_data();
    void everyPackageIsReachableHoweverItArrives();
    void faultyPictureIsDroppedAlone_data();
    void faultyPictureIsDroppedAlone();
    void acceptedAddresses_data();
    void acceptedAddresses();
    void nothingIsWrittenOutsideTheCache_data();
    void nothingIsWrittenOutsideTheCache();
    void failedIndexStillFinishes_data();
    void failedIndexStillFinishes();
    void cachedPackagesServeWhileOffline_data();
    void cachedPackagesServeWhileOffline();
    void newVersionReplacesOldOnlyWhenComplete();
    void atMostFourTransfersAtOnce();
    void packageShowsBeforeTheRestArrive();
    void fileIndexKeepsToFiles();
    void httpsNeverFallsBackToHttp();
    void destroyingMidDownloadStopsIt();
    void chipsStayAsPackagesArrive();
    void changesOfOneTurnAreAnnouncedOnce();
    void indexTakesAtMostItsCaps_data();
    void indexTakesAtMostItsCaps();
    void arrivalsKeepTheScrollPosition();
    void bodyNotAsListedIsRefused_data();
    void bodyNotAsListedIsRefused();
    void compressingServerSendsThePictureAsItIs();
    void slowTransfersEndByTheirDeadline_data();
    void slowTransfersEndByTheirDeadline();
    void gridAfterAnOutageAsksAgain();
    void cacheKeepsOnlyWhatTheIndexLists();

private:
    // An index of @p sizes.size() packages "p<i>" of sizes[i] pictures each, all already whole in
    // the cache folder @p cache, so that nothing needs a transfer; served by the test server.
    QUrl cachedIndex(const QString &cache, const QVector<int> &sizes);

    // Replaced by init(), which removes the previous test's folder and all that it held; cleanup()
    // leaves it in place.
    QScopedPointer<QTemporaryDir> m_root;
    PictureServer *m_server = nullptr;
    // Deep inside m_root, so that a path that climbs out of the cache still lands where the
    // tests can see it.
    QString m_cacheHome;
};

void TestCoverDownload::init()
{
    m_root.reset(new QTemporaryDir);
    QVERIFY(m_root->isValid());
    m_cacheHome = m_root->filePath(QStringLiteral("a/b/c/d/e/cache"));
    // On Linux the standard cache location follows this variable, so the tests start with an empty
    // cache and keep away from the user's own.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cacheHome));
    // Set anew for each test, so a test that raises it to 10 seconds does not affect the next.
    IconGroupWidget::setTransferTimeout(kTestTimeout);
    m_server = new PictureServer;
    QVERIFY(m_server->listen());
}

// Puts the static settings of the widget back, as they would otherwise outlive the test along with
// the address of a server that is gone.
void TestCoverDownload::cleanup()
{
    delete m_server;
    m_server = nullptr;
    IconGroupWidget::setPackageIndexUrl(QUrl());
    IconGroupWidget::setTransferTimeout(0);
}

void TestCoverDownload::picturesAppearInIndexOrder()
{
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
    QJsonArray first;
    QJsonArray second;
    for (int i = 0; i < colours.size(); ++i) {
        const QString name = QStringLiteral("p%1.png").arg(i);
        PictureServer::Route route{png(colours.at(i))};
        // Later pictures arrive first, so arrival order cannot pass for index order.
        route.delayMs = (colours.size() - i) * 60;
        m_server->route(name, route);
        (i < 3 ? first : second).append(entry(name, route.body));
    }
    // "zeta" comes before "alpha", so a grid that sorted its packages by name would fail below.
    m_server->route("index.json",
                    {index({package("zeta", "1", first), package("alpha", "1", second)})});

    DownloadedGrid grid(m_server->url("index.json"));
    // One signal tells two things: loading ended within the wait, and it was announced only once.
    QCOMPARE(grid.finished->count(), 1);
    QCOMPARE(grid.packageNames(), (QStringList{"ZETA", "ALPHA"}));
    // Cells of the pictures' 5:3 shape, each showing its own picture once decoded from the cache.
    QVERIFY(CoverLibraryProbe::clickAtPlace(grid.button("package_%1", 0)));
    for (int i = 0; i < 3; ++i) {
        QAbstractButton *cell = grid.button("cover_%1", i);
        QVERIFY(cell);
        // 153 / 92 is about 1.66, the pictures' 200 / 120 rounded to whole pixels.
        QCOMPARE(cell->size(), QSize(153, 92));
        // Retried, because the cell exists before its thumbnail has been decoded.
        QTRY_COMPARE(cell->grab().toImage().pixelColor(cell->rect().center()), colours.at(i));
    }
    const auto picks = grid.pickAll(0);
    QCOMPARE(picks.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(picks.at(i).first.toString(), m_server->url(QStringLiteral("p%1.png").arg(i)));
        // The full picture, not its thumbnail.
        QCOMPARE(picks.at(i).second.size(), kPictureSize);
        QCOMPARE(picks.at(i).second.pixelColor(100, 60), colours.at(i));
    }
    // Clicks the second package's chip first, as the first one still shows, and then gets just
    // that package's pictures.
    QCOMPARE(grid.pickedUrls(1), (QStringList{m_server->url("p3.png"), m_server->url("p4.png")}));
}

void TestCoverDownload::everyPackageIsReachableHoweverItArrives_data()
{
    QTest::addColumn<QVector<int>>("delays"); // ms before each package's pictures are answered

    // Together the rows let each position in the index be the last to arrive, or none of them.
    QTest::newRow("one after another") << QVector<int>{0, 250, 500};
    QTest::newRow("last first") << QVector<int>{500, 250, 0};
    QTest::newRow("middle last") << QVector<int>{0, 500, 250};
    QTest::newRow("all at once") << QVector<int>{0, 0, 0};
}

void TestCoverDownload::everyPackageIsReachableHoweverItArrives()
{
    QFETCH(QVector<int>, delays);
    // The longest delay of 500 ms is close to the usual 600 ms timeout, so a busy machine could
    // turn a slow answer into a dropped one.
    IconGroupWidget::setTransferTimeout(10000);
    // Two pictures a package, each package in its own colours.
    const QList<QList<QColor>> colours{
        {Qt::red, Qt::darkRed}, {Qt::green, Qt::darkGreen}, {Qt::blue, Qt::darkBlue}};
    const QStringList ids{"a", "b", "c"};
    QJsonArray packages;
    for (int p = 0; p < ids.size(); ++p) {
        QJsonArray images;
        for (int i = 0; i < 2; ++i) {
            const QString name = QStringLiteral("%1%2.png").arg(ids.at(p)).arg(i);
            PictureServer::Route route{png(colours.at(p).at(i))};
            route.delayMs = delays.at(p);
            m_server->route(name, route);
            images.append(entry(name, route.body));
        }
        packages.append(package(ids.at(p), "1", images));
    }
    m_server->route("index.json", {index(packages)});

    DownloadedGrid grid(m_server->url("index.json"));
    QCOMPARE(grid.finished->count(), 1);
    QCOMPARE(grid.packageNames(), (QStringList{"A", "B", "C"}));
    // Each click changes what shows, whichever package the grid began with.
    for (int p : {1, 2, 0}) {
        QAbstractButton *chip = grid.button("package_%1", p);
        QVERIFY(chip->isVisible());
        QVERIFY(CoverLibraryProbe::clickAtPlace(chip));
        // Chip, name and covers are compared together, so that a chip which lights up without
        // changing the covers is noticed.
        QVERIFY(chip->isChecked());
        QCOMPARE(grid.widget->getCurrentName(), ids.at(p).toUpper());
        QCOMPARE(grid.count("cover_%1"), 2);
        for (int i = 0; i < 2; ++i) {
            QAbstractButton *cell = grid.button("cover_%1", i);
            QTRY_COMPARE(cell->grab().toImage().pixelColor(cell->rect().center()),
                         colours.at(p).at(i));
        }
    }
}

void TestCoverDownload::faultyPictureIsDroppedAlone_data()
{
    QTest::addColumn<QJsonObject>("entryChanges"); // over the index entry of b.png
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("stallAfter");
    QTest::addColumn<int>("redirects");
    QTest::addColumn<QByteArray>("body"); // empty: a good picture
    QTest::addColumn<QString>("warning");

    const QByteArray good = png(Qt::green);
    const QJsonObject none;
    // The hash belongs to a blue picture while the green one is served with its true size, so only
    // the hash can give it away.
    QTest::newRow("wrong hash") << QJsonObject{{"sha256", sha256(png(Qt::blue))}} << 200 << -1 << 0
                                << QByteArray() << "SHA-256 differs";
    // The index asks for 10 bytes more than are served; the next row asks for 10 fewer. The hash
    // matches in both.
    QTest::newRow("shorter than listed") << QJsonObject{{"size", good.size() + 10}} << 200 << -1
                                         << 0 << QByteArray() << "bytes where the index says";
    QTest::newRow("longer than listed") << QJsonObject{{"size", good.size() - 10}} << 200 << -1 << 0
                                        << QByteArray() << "bytes where the index says";
    QTest::newRow("404") << none << 404 << -1 << 0 << QByteArray() << "b.png";
    // Large enough for its overall deadline to lie seconds after the stall timeout.
    QTest::newRow("stall mid-picture") << none << 200 << 100 << 0 << noisePng(128, 1)
                                       << QString("no byte for %1 ms").arg(kTestTimeout);
    // One more than the five that acceptedAddresses() expects to be followed.
    QTest::newRow("six redirects") << none << 200 << -1 << 6 << QByteArray() << "b.png";
    // One byte over the limit in the index alone; the served picture is small, so the refusal has
    // to come from the listed size.
    QTest::newRow("listed over 32 MB") << QJsonObject{{"size", 32 * 1024 * 1024 + 1}} << 200 << -1
                                       << 0 << QByteArray() << "over 32 MB";
    QTest::newRow("file address in an http index")
        << QJsonObject{{"url", "file:///tmp/b.png"}} << 200 << -1 << 0 << QByteArray()
        << "scheme differs";
    QTest::newRow("ftp address") << QJsonObject{{"url", "ftp://127.0.0.1/p/b.png"}} << 200 << -1
                                 << 0 << QByteArray() << "scheme differs";
    // Hash and size are computed from this text and therefore match, which leaves decoding as the
    // only check that can fail.
    QTest::newRow("listed right but no picture")
        << none << 200 << -1 << 0 << QByteArray("plain text, not a picture") << "not a picture";
}

void TestCoverDownload::faultyPictureIsDroppedAlone()
{
    QFETCH(QJsonObject, entryChanges);
    QFETCH(int, status);
    QFETCH(int, stallAfter);
    QFETCH(int, redirects);
    QFETCH(QByteArray, body);
    QFETCH(QString, warning);

    const QByteArray a = png(Qt::red);
    const QByteArray b = body.isEmpty() ? png(Qt::green) : body;
    const QByteArray c = png(Qt::blue);
    m_server->route("p/a.png", {a});
    m_server->route("p/c.png", {c});
    PictureServer::Route faulty{b, status};
    faulty.stallAfter = stallAfter;
    m_server->route("p/b.png", faulty);
    // By default an honest entry for the body that is served, reached directly or through the
    // chain of redirects.
    QJsonObject middle = entry(redirects ? m_server->redirectChain(redirects, "b.png", "p/b.png")
                                         : QStringLiteral("p/b.png"),
                               b);
    // Applied last, so that a row's values replace the honest ones: {"size": n} changes the size
    // and leaves address and hash alone.
    for (auto it = entryChanges.begin(); it != entryChanges.end(); ++it)
        middle.insert(it.key(), it.value());
    QByteArray json =
        index({package("p", "1", {entry("p/a.png", a), middle, entry("p/c.png", c)})});
    m_server->route("index.json", {json});

    // An announced message that does not arrive fails the test, so this also demands the warning.
    // The text is escaped because it is meant literally, dots included.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    QElapsedTimer clock;
    clock.start();
    DownloadedGrid grid(m_server->url("index.json"));
    QCOMPARE(grid.finished->count(), 1);
    // A stall ends a moment after the timeout, not at some later limit of the network stack.
    QVERIFY2(clock.elapsed() < kTestTimeout + 4000, qPrintable(QString::number(clock.elapsed())));
    // The neighbours on both sides survive, in index order, so a bad picture neither ends the
    // package nor shifts the others.
    QCOMPARE(grid.pickedUrls(), (QStringList{m_server->url("p/a.png"), m_server->url("p/c.png")}));
    // Nothing of the faulty picture is kept, not even a temporary file. A picture refused by
    // the index leaves a package that is complete without it.
    QStringList kept = filesUnder(coverCache() + "/p");
    // Removes the marker if it is there and does nothing otherwise, so one comparison serves the
    // rows with and without it.
    kept.removeOne("1/.complete.json");
    QCOMPARE(kept, (QStringList{"1/a.png", "1/c.png"}));
}

void TestCoverDownload::acceptedAddresses_data()
{
    QTest::addColumn<QString>("address"); // of the one picture, relative to the index
    QTest::addColumn<QString>("served");  // where the server keeps it
    QTest::addColumn<int>("redirects");
    QTest::addColumn<int>("noiseSide"); // 0: a small picture of one colour

    // With redirects the address in the first column is not used; the test lists the start of the
    // chain instead.
    QTest::newRow("five redirects") << "p/x.png"
                                    << "p/x.png" << 5 << 0;
    // Seen from deep/dir/index.json, two steps up lead to the server's root, hence "x.png".
    QTest::newRow("above the index folder") << "../../x.png"
                                            << "x.png" << 0 << 0;
    QTest::newRow("absolute path on the server") << "/elsewhere/x.png"
                                                 << "elsewhere/x.png" << 0 << 0;
    // Past the megabyte a transfer keeps in memory: the rest goes to a file on the way.
    QTest::newRow("1.5 MB") << "x.png"
                            << "deep/dir/x.png" << 0 << 700;
}

void TestCoverDownload::acceptedAddresses()
{
    QFETCH(QString, address);
    QFETCH(QString, served);
    QFETCH(int, redirects);
    QFETCH(int, noiseSide);

    const QByteArray picture = noiseSide ? noisePng(noiseSide, 7) : png(Qt::magenta);
    // Checks that the large row really is large: 700 * 700 * 3 bytes are 1,470,000 against a
    // megabyte of 1,048,576.
    QVERIFY(picture.size() > 1024 * 1024 || !noiseSide);
    m_server->route(served, {picture});
    // The leading slash is needed because the routes of the chain lie at the server's root while
    // the index lies in deep/dir.
    const QString listed =
        redirects ? '/' + m_server->redirectChain(redirects, "x.png", served) : address;
    m_server->route("deep/dir/index.json", {index({package("p", "1", {entry(listed, picture)})})});

    DownloadedGrid grid(m_server->url("deep/dir/index.json"));
    QCOMPARE(grid.finished->count(), 1);
    const auto picks = grid.pickAll();
    QCOMPARE(picks.size(), 1);
    // Compared with a decoded copy of the served bytes, which works for noise as well as for one
    // colour.
    QCOMPARE(picks.first().second.pixelColor(10, 10),
             QImage::fromData(picture).pixelColor(10, 10));
    // The place in the cache is made of id, version and file name; the folders of the address
    // leave no trace in it.
    QCOMPARE(filesUnder(coverCache() + "/p"), (QStringList{"1/.complete.json", "1/x.png"}));
}

void TestCoverDownload::nothingIsWrittenOutsideTheCache_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("stored"); // the picture's place in the cache; empty: refused

    QTest::newRow("id climbs") << "../../../evil"
                               << "1"
                               << "x.png" << QString();
    QTest::newRow("id is a path") << "a/b"
                                  << "1"
                                  << "x.png" << QString();
    // "@root@" is a placeholder that the test replaces, because rows are built before init() has
    // made that row's folder.
    QTest::newRow("id is absolute") << "@root@/evil"
                                    << "1"
                                    << "x.png" << QString();
    QTest::newRow("id is ..") << ".."
                              << "1"
                              << "x.png" << QString();
    QTest::newRow("version climbs") << "p"
                                    << "../../../../evil"
                                    << "x.png" << QString();
    QTest::newRow("version is absolute") << "p"
                                         << "@root@/evil"
                                         << "x.png" << QString();
    QTest::newRow("version is ..") << "p"
                                   << ".."
                                   << "x.png" << QString();
    // Decodes to "..", so a check made on the encoded text alone would miss it.
    QTest::newRow("file name is encoded ..") << "p"
                                             << "1"
                                             << "p/%2E%2E" << QString();
    QTest::newRow("file name is hidden") << "p"
                                         << "1"
                                         << "p/.x.png" << QString();
    // Accepted, but only the part after the last decoded slash serves as the name, so the picture
    // lands in p/1 like any other.
    QTest::newRow("file name holds encoded slashes") << "p"
                                                     << "1"
                                                     << "p/..%2F..%2F..%2Fevil.png"
                                                     << "p/1/evil.png";
}

void TestCoverDownload::nothingIsWrittenOutsideTheCache()
{
    QFETCH(QString, id);
    QFETCH(QString, version);
    QFETCH(QString, address);
    QFETCH(QString, stored);
    id.replace("@root@", m_root->path());
    version.replace("@root@", m_root->path());

    const QByteArray picture = png(Qt::red);
    // Registered in encoded form because that is how the path appears in the request; fully
    // decoded, the route would not match.
    m_server->route(QUrl(address).path(QUrl::FullyEncoded), {picture});
    m_server->route("x.png", {picture});
    m_server->route("index.json", {index({package(id, version, {entry(address, picture)})})});

    // Announced just for the refused rows, since an expected warning that does not come would fail
    // the row that is accepted.
    if (stored.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused"));
    DownloadedGrid grid(m_server->url("index.json"));
    QCOMPARE(grid.finished->count(), 1);
    QCOMPARE(grid.widget->isEmpty(), stored.isEmpty());
    // Nothing but the copy of the index and the picture, both inside the cache.
    QStringList expected{"index.json"};
    if (!stored.isEmpty())
        expected << QFileInfo(stored).path() + "/.complete.json" << stored;
    // Turns paths within the cache into paths from the temporary folder, the root of the listing
    // below. Listing from there makes a file that escaped the cache show up as an extra entry.
    for (QString &file : expected)
        file = QDir(m_root->path()).relativeFilePath(coverCache() + '/' + file);
    // filesUnder() returns a sorted list, and the comparison depends on the order.
    expected.sort();
    QCOMPARE(filesUnder(m_root->path()), expected);
}

void TestCoverDownload::failedIndexStillFinishes_data()
{
    QTest::addColumn<QByteArray>("body"); // empty: the server is down
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("stallAfter");

    QTest::newRow("server down") << QByteArray() << 200 << -1;
    QTest::newRow("404") << QByteArray("missing") << 404 << -1;
    QTest::newRow("not JSON") << QByteArray("<html>") << 200 << -1;
    // Exactly 4 MB of spaces; the index that the test puts in front takes it over the limit.
    // Trailing spaces are valid JSON, so it would parse.
    QTest::newRow("over 4 MB") << QByteArray(4 * 1024 * 1024, ' ') << 200 << -1;
    // Two bytes of a valid index and then silence, so this one ends by the stall timeout.
    QTest::newRow("stalls") << index({}) << 200 << 2;
}

void TestCoverDownload::failedIndexStillFinishes()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, stallAfter);

    const QByteArray picture = png(Qt::red);
    m_server->route("x.png", {picture});
    // A good index beyond the limit is still refused: it is the size that counts.
    if (body.size() > 1024)
        body.prepend(index({package("p", "1", {entry("x.png", picture)})}));
    PictureServer::Route route{body, status};
    route.stallAfter = stallAfter;
    m_server->route("index.json", route);
    // Taken before the server stops, though it would be the same afterwards, since the port is
    // remembered.
    const QString url = m_server->url("index.json");
    if (body.isEmpty())
        m_server->stop();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("using the cached packages"));
    DownloadedGrid grid(url);
    QCOMPARE(grid.finished->count(), 1);
    // Loaded and empty at once: a failure without a cache still counts as the end of loading.
    QVERIFY(grid.widget->isLoaded());
    QVERIFY(grid.widget->isEmpty());
    // An index that was not accepted must not be stored, or the next start without a connection
    // would read it.
    QVERIFY(!QFileInfo::exists(coverCache() + "/index.json"));
}

void TestCoverDownload::cachedPackagesServeWhileOffline_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QStringList>("expected"); // file names still picked offline

    QTest::newRow("cache intact") << QString() << QStringList{"a.png", "b.png"};
    QTest::newRow("cached index does not parse") << "index garbage" << QStringList();
    QTest::newRow("cached index of another format") << "index format" << QStringList();
    QTest::newRow("cached index of another address") << "index address" << QStringList();
    QTest::newRow("cached picture damaged") << "picture" << QStringList{"b.png"};
}

void TestCoverDownload::cachedPackagesServeWhileOffline()
{
    QFETCH(QString, damage);
    QFETCH(QStringList, expected);

    const QByteArray a = png(Qt::red);
    const QByteArray b = png(Qt::green);
    m_server->route("a.png", {a});
    m_server->route("b.png", {b});
    m_server->route("index.json",
                    {index({package("p", "1", {entry("a.png", a), entry("b.png", b)})})});
    const QString url = m_server->url("index.json");
    {
        // Fills the cache, in a scope of its own so that this grid is gone before the files are
        // changed. The two picks confirm that there is something to damage.
        DownloadedGrid online(url);
        QCOMPARE(online.pickedUrls().size(), 2);
    }
    m_server->stop();

    QFile cachedIndex(coverCache() + "/index.json");
    // Tested before the prefix below, which "index garbage" would match too.
    if (damage == "index garbage") {
        QVERIFY(cachedIndex.open(QIODevice::WriteOnly));
        // Cut off in the middle of the object, as a half-written file would be.
        cachedIndex.write("{\"format\": 1, \"url\": ");
        cachedIndex.close();
    } else if (damage.startsWith("index ")) {
        QVERIFY(cachedIndex.open(QIODevice::ReadOnly));
        QJsonObject wrapped = QJsonDocument::fromJson(cachedIndex.readAll()).object();
        cachedIndex.close();
        // The stored copy wraps the index together with a format number and its address. Both are
        // checked first, so that the change made below is known to be the only thing wrong.
        QCOMPARE(wrapped.value("format").toInt(), 1);
        QCOMPARE(wrapped.value("url").toString(), url);
        if (damage == "index format")
            wrapped.insert("format", 99);
        else
            wrapped.insert("url", QString(url).replace("index.json", "other.json"));
        QVERIFY(cachedIndex.open(QIODevice::WriteOnly));
        cachedIndex.write(QJsonDocument(wrapped).toJson());
        cachedIndex.close();
    } else if (damage == "picture") {
        QFile picture(coverCache() + "/p/1/a.png");
        // Opened for reading and writing so that the file is not truncated. Four bytes in the
        // middle change and the size stays, so a check of the size alone would not notice.
        QVERIFY(picture.open(QIODevice::ReadWrite));
        picture.seek(picture.size() / 2);
        picture.write("XXXX");
    }

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("using the cached packages"));
    DownloadedGrid offline(url);
    QCOMPARE(offline.finished->count(), 1);
    // With nothing expected the grid is empty; with the damaged picture it still shows the other
    // one.
    QCOMPARE(offline.widget->isEmpty(), expected.isEmpty());
    const auto picks = offline.pickAll();
    QStringList names;
    for (const auto &pick : picks) {
        // The remote address, the picture read whole from the cache.
        QCOMPARE(pick.first.toString(), m_server->url(pick.first.fileName()));
        // Comparing the colour with the file name shows that address and picture were not mixed
        // up.
        QCOMPARE(pick.second.pixelColor(100, 60),
                 QColor(pick.first.fileName() == "a.png" ? Qt::red : Qt::green));
        names << pick.first.fileName();
    }
    QCOMPARE(names, expected);
}

void TestCoverDownload::newVersionReplacesOldOnlyWhenComplete()
{
    const QByteArray a1 = png(Qt::red);
    const QByteArray b1 = png(Qt::green);
    const QByteArray a2 = png(Qt::blue);
    const QByteArray b2 = png(Qt::yellow);
    m_server->route("1/a.png", {a1});
    m_server->route("1/b.png", {b1});
    m_server->route("2/a.png", {a2});
    m_server->route("index.json",
                    {index({package("p", "1", {entry("1/a.png", a1), entry("1/b.png", b1)})})});
    {
        DownloadedGrid first(m_server->url("index.json"));
        QCOMPARE(first.pickedUrls().size(), 2);
    }

    // Version 2 with one picture missing: version 1 stays, whole.
    m_server->route("index.json",
                    {index({package("p", "2", {entry("2/a.png", a2), entry("2/b.png", b2)})})});
    // 2/b.png has no route yet, so the server answers it with 404 and version 2 stays incomplete.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("dropped .*2/b.png"));
    {
        DownloadedGrid incomplete(m_server->url("index.json"));
        QCOMPARE(incomplete.finished->count(), 1);
        QCOMPARE(incomplete.pickedUrls(),
                 (QStringList{m_server->url("1/a.png"), m_server->url("1/b.png")}));
    }
    // The old version stays on disk for use, and the one picture of the new version that did
    // arrive is kept beside it.
    QVERIFY(QFileInfo::exists(coverCache() + "/p/1/a.png"));
    QVERIFY(QFileInfo::exists(coverCache() + "/p/2/a.png"));

    // Version 2 complete: it replaces version 1, which leaves the cache.
    m_server->route("2/b.png", {b2});
    DownloadedGrid complete(m_server->url("index.json"));
    QCOMPARE(complete.finished->count(), 1);
    const auto picks = complete.pickAll();
    QCOMPARE(picks.size(), 2);
    QCOMPARE(picks.at(0).first.toString(), m_server->url("2/a.png"));
    QCOMPARE(picks.at(1).second.pixelColor(100, 60), QColor(Qt::yellow));
    // The whole folder of version 1 has to go, not just its pictures.
    QVERIFY(!QFileInfo::exists(coverCache() + "/p/1"));
}

void TestCoverDownload::atMostFourTransfersAtOnce()
{
    QJsonArray images;
    for (int i = 0; i < 12; ++i) {
        PictureServer::Route route{png(QColor::fromHsv(i * 30, 255, 255))};
        // Long enough for the requests to overlap on the server; without a delay each would be
        // answered before the next one arrived and the peak would say nothing.
        route.delayMs = 150;
        const QString name = QStringLiteral("p%1.png").arg(i);
        m_server->route(name, route);
        images.append(entry(name, route.body));
    }
    m_server->route("index.json", {index({package("p", "1", images)})});

    DownloadedGrid grid(m_server->url("index.json"));
    QCOMPARE(grid.finished->count(), 1);
    QCOMPARE(grid.count("cover_%1"), 12);
    // Equality tests both sides: a fifth transfer would give 5, and a downloader that left slots
    // idle would give less than 4.
    QCOMPARE(m_server->peakRequests(), 4);
}

void TestCoverDownload::packageShowsBeforeTheRestArrive()
{
    // The slow picture takes 1500 ms, which the usual 600 ms timeout would cut off.
    IconGroupWidget::setTransferTimeout(10000);
    const QByteArray a = png(Qt::red);
    PictureServer::Route slow{png(Qt::green)};
    slow.delayMs = 1500;
    m_server->route("a.png", {a});
    m_server->route("b.png", slow);
    m_server->route("index.json",
                    {index({package("p", "1", {entry("a.png", a), entry("b.png", slow.body)})})});

    // No wait, because the state between the first and the second picture is what is examined.
    DownloadedGrid grid(m_server->url("index.json"), 0);
    QTRY_VERIFY(grid.button("cover_%1", 0));
    QVERIFY(!grid.widget->isLoaded());
    // The second cell must not exist yet, not even as an empty place; the busy widget found next
    // stands for what is to come.
    QVERIFY(!grid.button("cover_%1", 1));
    auto *busy = grid.widget->findChild<QWidget *>("moreCovers");
    QVERIFY(busy && busy->isVisible());
    // wait() needs a signal that is still to come. The isLoaded() check above makes sure that it
    // has not been sent already.
    QVERIFY(grid.finished->wait(10000));
    QCOMPARE(grid.count("cover_%1"), 2);
    QVERIFY(!busy->isVisible());
}

void TestCoverDownload::fileIndexKeepsToFiles()
{
    const QByteArray a = png(Qt::red);
    const QByteArray b = png(Qt::green);
    const QString source = m_root->filePath("source");
    QVERIFY(QDir().mkpath(source + "/p"));
    for (const auto &file : {qMakePair(QString("p/a.png"), a), qMakePair(QString("p/b.png"), b)}) {
        QFile out(source + '/' + file.first);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file.second);
    }
    // Really served, so that the picture is missing below because it was refused and not because
    // it could not be fetched.
    m_server->route("b.png", {b});
    QFile out(source + "/index.json");
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The http entry sits between two file entries and shares its name with the last one, which
    // must still be accepted.
    out.write(index({package(
        "p", "1", {entry("p/a.png", a), entry(m_server->url("b.png"), b), entry("p/b.png", b)})}));
    // Closed explicitly so that the buffered text is on disk before the grid reads it; the picture
    // files are closed by leaving the loop body.
    out.close();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused http.*scheme differs"));
    DownloadedGrid grid(QUrl::fromLocalFile(source + "/index.json"));
    QCOMPARE(grid.finished->count(), 1);
    QCOMPARE(grid.pickedUrls(), (QStringList{QUrl::fromLocalFile(source + "/p/a.png").toString(),
                                             QUrl::fromLocalFile(source + "/p/b.png").toString()}));
    // Pictures from a file index are copied into the cache as well.
    QVERIFY(QFileInfo::exists(coverCache() + "/p/1/a.png"));
}

void TestCoverDownload::httpsNeverFallsBackToHttp()
{
    const QString openssl = QStandardPaths::findExecutable("openssl");
    if (openssl.isEmpty())
        QSKIP("needs openssl to make the https server's certificate");
    const QString key = m_root->filePath("server.key");
    const QString certificate = m_root->filePath("server.crt");
    QProcess make;
    // Makes a self-signed certificate with an elliptic curve key. The alternative name holds the
    // IP address because clients compare the host with it, and url() uses 127.0.0.1.
    make.start(openssl,
               {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", certificate});
    QVERIFY(make.waitForFinished(30000));
    QCOMPARE(make.exitCode(), 0);
    QFile keyFile(key);
    QFile certificateFile(certificate);
    QVERIFY(keyFile.open(QIODevice::ReadOnly) && certificateFile.open(QIODevice::ReadOnly));
    // The algorithm has to be given and must match the key type asked of openssl; a mismatch gives
    // a null key, which is caught below.
    const QSslKey sslKey(&keyFile, QSsl::Ec);
    const QSslCertificate sslCertificate(&certificateFile);
    QVERIFY(!sslKey.isNull() && !sslCertificate.isNull());
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    const QSslConfiguration before = trusting;
    // The certificate signs itself, so it is added as an authority; without that each https
    // transfer would end in a failed handshake.
    trusting.addCaCertificate(sslCertificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    // The default applies to the whole process, so it is restored on every way out, including a
    // failed check that returns early.
    auto restore = qScopeGuard([&before] { QSslConfiguration::setDefaultConfiguration(before); });

    PictureServer secure(sslCertificate, sslKey);
    QVERIFY(secure.listen());
    const QByteArray a = png(Qt::red);
    const QByteArray b = png(Qt::green);
    const QByteArray c = png(Qt::blue);
    m_server->route("a.png", {a});
    // From https down to http, to a picture that the plain server does offer with the right
    // content. Only the change of scheme can be the reason for dropping it.
    PictureServer::Route down(QByteArray(), 302);
    down.location = m_server->url("a.png").toUtf8();
    secure.route("a.png", down);
    secure.route("b.png", {b});
    // From https to https, to show that a redirect as such is followed and that the case above
    // fails for its target alone.
    PictureServer::Route across(QByteArray(), 302);
    across.location = secure.url("moved/c.png").toUtf8();
    secure.route("c.png", across);
    secure.route("moved/c.png", {c});
    secure.route(
        "index.json",
        {index({package("p", "1", {entry("a.png", a), entry("b.png", b), entry("c.png", c)})})});

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("dropped https://.*/a.png"));
    DownloadedGrid grid(secure.url("index.json"));
    QCOMPARE(grid.finished->count(), 1);
    QCOMPARE(grid.pickedUrls(), (QStringList{secure.url("b.png"), secure.url("c.png")}));
}

void TestCoverDownload::destroyingMidDownloadStopsIt()
{
    IconGroupWidget::setTransferTimeout(10000);
    const QByteArray a = png(Qt::red);
    PictureServer::Route stalled(a);
    stalled.stallAfter = 100;
    m_server->route("a.png", stalled);
    m_server->route("index.json", {index({package("p", "1", {entry("a.png", a)})})});

    {
        DownloadedGrid grid(m_server->url("index.json"), 0);
        // Waits until the server has the request, so that the grid is destroyed in the middle of a
        // transfer and not before it began.
        QTRY_COMPARE(m_server->requestsFor("a.png"), 1);
        // The index has been answered and closed by then, so the one open connection is the
        // stalled picture's.
        QCOMPARE(m_server->openConnections(), 1);
    }
    // The client hangs up long before the transfer would time out, and keeps nothing.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, 3000);
    // The 100 bytes that did arrive must not stay behind, not even under a temporary name.
    QCOMPARE(filesUnder(coverCache() + "/p"), QStringList());
}

// Returns an empty address when a file or link cannot be made, so callers check isValid() before
// they go on. Sizes {2, 1} give p0/1/c0.png, p0/1/c1.png and p1/1/c0.png.
QUrl TestCoverDownload::cachedIndex(const QString &cache, const QVector<int> &sizes)
{
    const QByteArray picture = png(Qt::red);
    const QString original = m_root->filePath("cached.png");
    QFile out(original);
    if (!out.open(QIODevice::WriteOnly) || out.write(picture) != picture.size())
        return {};
    // Closed before it is linked, so that readers of the links find the whole picture.
    out.close();
    QJsonArray packages;
    for (int p = 0; p < sizes.size(); ++p) {
        // The folder is the package's id followed by its version "1", the same layout that the
        // other tests find in the cache.
        const QString folder = QStringLiteral("%1/p%2/1").arg(cache).arg(p);
        if (!QDir().mkpath(folder))
            return {};
        QJsonArray images;
        for (int i = 0; i < sizes.at(p); ++i) {
            const QString name = QStringLiteral("c%1.png").arg(i);
            // Links: thousands of pictures, written in a moment.
            if (!QFile::link(original, folder + '/' + name))
                return {};
            images.append(entry(name, picture));
        }
        packages.append(package(QStringLiteral("p%1").arg(p), "1", images));
    }
    // Compact: 20 000 entries stay under the 4 MB an index may have.
    m_server->route(
        "index.json",
        {QJsonDocument(QJsonObject{{"packages", packages}}).toJson(QJsonDocument::Compact)});
    return m_server->url("index.json");
}

void TestCoverDownload::chipsStayAsPackagesArrive()
{
    IconGroupWidget::setTransferTimeout(10000);
    QJsonArray packages;
    for (int p = 0; p < 3; ++p) {
        const QString name = QStringLiteral("%1.png").arg(p);
        PictureServer::Route route{png(QColor::fromHsv(p * 100, 255, 255))};
        // At 0, 400 and 800 ms, which leaves a span in which exactly two chips show.
        route.delayMs = p * 400;
        m_server->route(name, route);
        packages.append(package(QStringLiteral("p%1").arg(p), "1", {entry(name, route.body)}));
    }
    m_server->route("index.json", {index(packages)});

    DownloadedGrid grid(m_server->url("index.json"), 0);
    QTRY_COMPARE(grid.count("package_%1"), 2);
    // These pointers turn null if their widget is deleted, which shows a strip that was rebuilt
    // rather than extended.
    const QPointer<QAbstractButton> first = grid.button("package_%1", 0);
    const QPointer<QAbstractButton> second = grid.button("package_%1", 1);
    // Picks the second chip, not the first, so that a selection falling back to the start would be
    // seen.
    QVERIFY(CoverLibraryProbe::clickAtPlace(second));
    second->setFocus(Qt::TabFocusReason);
    QVERIFY(grid.finished->wait(10000));
    QCOMPARE(grid.count("package_%1"), 3);
    // The chips that were there are the same widgets, still where a click finds them, and the
    // pick of a package and the keyboard's place stay with them.
    QVERIFY(first && second);
    QCOMPARE(grid.button("package_%1", 0), first.data());
    QVERIFY(second->isChecked());
    QCOMPARE(QApplication::focusWidget(), second.data());
    QCOMPARE(grid.widget->getCurrentName(), QStringLiteral("P1"));
    for (int p : {2, 0})
        QVERIFY(DownloadedGrid::reach(grid.button("package_%1", p)));
}

void TestCoverDownload::changesOfOneTurnAreAnnouncedOnce()
{
    const QString cache = m_root->filePath("direct");
    // Twenty packages of two pictures each.
    const QUrl url = cachedIndex(cache, QVector<int>(20, 2));
    QVERIFY(url.isValid());
    CoverDownloader downloader(url, cache, QSize(64, 64), 10000);
    QSignalSpy changed(&downloader, &CoverDownloader::packagesChanged);
    QSignalSpy finished(&downloader, &CoverDownloader::finished);

    // The workers that check the cache are held until every check waits, then all of them end
    // before the event loop runs again: their answers come back within one turn.
    QThreadPool *pool = CoverDownloader::workers();
    // As many blocking tasks as the pool has threads, each taking one permit, so the checks queue
    // up behind them. The semaphore is captured by reference and must outlive the tasks, which
    // waitForDone() below sees to.
    QSemaphore hold;
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([&hold] { hold.acquire(); });
    downloader.start();
    // The stored index is the sign that the downloader has read it; until then the event loop has
    // to run, and it does so here.
    QTRY_VERIFY(QFileInfo::exists(cache + "/index.json"));
    hold.release(pool->maxThreadCount());
    // Blocks this thread without running its event loop, so what the workers report piles up until
    // finished.wait() lets it in.
    pool->waitForDone();
    QVERIFY(finished.wait(10000));

    QCOMPARE(changed.count(), 1);
    // The numbers 0 to 19: the single announcement has to name all packages, in order.
    QVector<int> all(20);
    std::iota(all.begin(), all.end(), 0);
    QCOMPARE(changed.at(0).at(0).value<QVector<int>>(), all);
    for (int p = 0; p < 20; ++p)
        QCOMPARE(downloader.package(p).entries.size(), 2);
}

void TestCoverDownload::indexTakesAtMostItsCaps_data()
{
    QTest::addColumn<QVector<int>>("sizes"); // pictures of each package the index lists
    QTest::addColumn<QVector<int>>("taken");
    QTest::addColumn<QString>("warning");

    // 2003 packages of one picture each pass the limit of 2000 by 3, which takes 3 pictures with
    // them.
    QTest::newRow("packages") << QVector<int>(2003, 1) << QVector<int>(2000, 1)
                              << "refused the other 3 packages and 3 pictures";
    // The first package uses 15000 of the 20000 pictures and the second gets the remaining 5000 of
    // its 6000. That leaves out 1000 pictures there and all 10 of the third package, which is
    // refused whole: 1 package and 1010 pictures.
    QTest::newRow("pictures") << QVector<int>{15000, 6000, 10} << QVector<int>{15000, 5000}
                              << "refused the other 1 packages and 1010 pictures";
}

void TestCoverDownload::indexTakesAtMostItsCaps()
{
    QFETCH(QVector<int>, sizes);
    QFETCH(QVector<int>, taken);
    QFETCH(QString, warning);
    const QString cache = m_root->filePath("direct");
    const QUrl url = cachedIndex(cache, sizes);
    QVERIFY(url.isValid());

    // A message handler is a plain function pointer, so the lambda may not capture anything;
    // static variables can be reached without.
    static QStringList warnings;
    static QtMessageHandler previous = nullptr;
    // The list outlives a row and would carry its warning over into the next one.
    warnings.clear();
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            // Collected instead of announced through ignoreMessage(), because the test also
            // requires that there is just one such warning. Other messages go on to the handler
            // that was there before.
            if (type == QtWarningMsg && message.startsWith("Cover library"))
                warnings.append(message);
            else
                previous(type, context, message);
        });
    auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });
    CoverDownloader downloader(url, cache, QSize(64, 64), 10000);
    QSignalSpy changed(&downloader, &CoverDownloader::packagesChanged);
    QSignalSpy finished(&downloader, &CoverDownloader::finished);
    downloader.start();
    QVERIFY(finished.wait(60000));

    // A set, because a package may be named in more than one announcement.
    QSet<int> positions;
    for (const QList<QVariant> &arguments : changed) {
        for (int position : arguments.at(0).value<QVector<int>>())
            positions.insert(position);
    }
    QList<int> ordered = positions.values();
    // A QSet has no order, and the sizes have to line up with the packages' positions in the
    // index.
    std::sort(ordered.begin(), ordered.end());
    QVector<int> shown;
    for (int position : ordered)
        shown.append(downloader.package(position).entries.size());
    QCOMPARE(shown, taken);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains("more than 2000 packages or 20000 pictures; " + warning),
             qPrintable(warnings.first()));
}

void TestCoverDownload::arrivalsKeepTheScrollPosition()
{
    IconGroupWidget::setTransferTimeout(10000);
    QJsonArray images;
    for (int i = 0; i < 48; ++i) {
        const QString name = QStringLiteral("p%1.png").arg(i);
        PictureServer::Route route{png(QColor::fromHsv(i * 7, 255, 255))};
        // Ten rows first; the last two rows once the user has scrolled down.
        route.delayMs = i < 40 ? 0 : 1500;
        m_server->route(name, route);
        images.append(entry(name, route.body));
    }
    m_server->route("index.json", {index({package("p", "1", images)})});

    DownloadedGrid grid(m_server->url("index.json"), 0);
    // Ten rows take 10 * 92 + 11 - 2 gaps, that is 920 + 108 pixels, so the bar reaches 1028 - 400
    // = 628.
    QScrollBar *bar = grid.widget->findChild<QScrollArea *>()->verticalScrollBar();
    // 40 cells of 92 in 4 columns, 12 apart: 1028 pixels high in a view of 400.
    QTRY_VERIFY(bar->maximum() >= 600);
    // Makes sure that the last two rows are still to come when the bar is moved.
    QVERIFY(!grid.widget->isLoaded());
    bar->setValue(300);
    QVERIFY(grid.finished->wait(10000));
    QCOMPARE(bar->value(), 300);
    // Twelve rows are 12 * 92 + 11 * 12 = 1236 pixels high, so the bar reaches 836: the late rows
    // have really been added.
    QVERIFY(bar->maximum() >= 800);
    QVERIFY(grid.button("cover_%1", 10));
}

void TestCoverDownload::bodyNotAsListedIsRefused_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<qint64>("lengthChange"); // over the listed size; kNoLength: none sent
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("atItsHead"); // refused before a byte of the body went out

    QTest::newRow("gzip, no length")
        << QByteArray("gzip") << PictureServer::kNoLength << "sent encoded as 'gzip'" << true;
    // Written with a capital while the warning has it in lower case, so the comparison must not
    // depend on case.
    QTest::newRow("deflate, listed length")
        << QByteArray("Deflate") << qint64(0) << "sent encoded as 'deflate'" << true;
    // 1001 bytes are announced where the index lists 1000; the next row announces 999. Both can be
    // refused from the head alone.
    QTest::newRow("length above the listed size")
        << QByteArray() << qint64(1) << "bytes where" << true;
    QTest::newRow("length below the listed size")
        << QByteArray() << qint64(-1) << "bytes where" << true;
    // Only the body can tell; it is given up as it passes the listed size.
    QTest::newRow("no length, longer than listed")
        << QByteArray() << PictureServer::kNoLength << "larger than the index says" << false;
}

void TestCoverDownload::bodyNotAsListedIsRefused()
{
    QFETCH(QByteArray, encoding);
    QFETCH(qint64, lengthChange);
    QFETCH(QString, warning);
    QFETCH(bool, atItsHead);

    // Listed at 1000 bytes; what goes out is 400 MB of zeros in about 400 KB of gzip.
    static const QByteArray bomb = gzip(QByteArray(1024 * 1024, '\0'), 400);
    QVERIFY(bomb.size() < 1024 * 1024);
    const QByteArray a = png(Qt::red);
    const QByteArray c = png(Qt::blue);
    m_server->route("p/a.png", {a});
    m_server->route("p/c.png", {c});
    PictureServer::Route faulty{bomb};
    faulty.encoding = encoding;
    // kNoLength is a marker and is passed on as it is; any other value is a difference from the
    // listed 1000.
    faulty.length = lengthChange == PictureServer::kNoLength ? lengthChange : 1000 + lengthChange;
    // Long enough for a client that drops the transfer at its head to have hung up.
    faulty.bodyAfterMs = 300;
    m_server->route("p/b.png", faulty);
    // The hash is the true one of the bytes that are sent, and only the size is changed, so a
    // refusal cannot come from the hash.
    QJsonObject listed = entry("p/b.png", bomb);
    listed.insert("size", 1000);
    m_server->route(
        "index.json",
        {index({package("p", "1", {entry("p/a.png", a), listed, entry("p/c.png", c)})})});

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("dropped .*b.png - .*" +
                                                          QRegularExpression::escape(warning)));
    DownloadedGrid grid(m_server->url("index.json"));
    QCOMPARE(grid.finished->count(), 1);
    // Asked for once: a refused picture is not tried again.
    QCOMPARE(m_server->requestsFor("p/b.png"), 1);
    // The delayed body belongs to a timer tied to the socket, so it is never counted if the client
    // has hung up by then.
    QCOMPARE(m_server->bodiesSentFor("p/b.png"), atItsHead ? 0 : 1);
    QCOMPARE(grid.pickedUrls(), (QStringList{m_server->url("p/a.png"), m_server->url("p/c.png")}));
    // No marker file here, since a package that lost a picture in transfer does not count as
    // complete.
    QCOMPARE(filesUnder(coverCache() + "/p"), (QStringList{"1/a.png", "1/c.png"}));
}

void TestCoverDownload::compressingServerSendsThePictureAsItIs()
{
    const QByteArray a = png(Qt::red);
    PictureServer::Route route{a};
    // One round, so the single piece also finishes the stream.
    route.gzipped = gzip(a, 1);
    QVERIFY(!route.gzipped.isEmpty());
    m_server->route("a.png", route);
    m_server->route("index.json", {index({package("p", "1", {entry("a.png", a)})})});

    // The server compresses only for a client that says it accepts gzip, and
    // bodyNotAsListedIsRefused() shows that an encoded body is dropped. The picture therefore
    // arrives only if the request does not offer gzip.
    DownloadedGrid grid(m_server->url("index.json"));
    QCOMPARE(grid.finished->count(), 1);
    const auto picks = grid.pickAll();
    QCOMPARE(picks.size(), 1);
    QCOMPARE(picks.first().second.pixelColor(100, 60), QColor(Qt::red));
}

void TestCoverDownload::slowTransfersEndByTheirDeadline_data()
{
    QTest::addColumn<int>("side");   // of the noisy pictures, about 3 bytes a pixel
    QTest::addColumn<int>("pieces"); // each picture is sent in; -1: a byte at a time
    QTest::addColumn<int>("gapMs");  // between pieces, always below the stall timeout
    QTest::addColumn<bool>("arrive");

    // Each of ~2 KB: given up 600 ms + 0.1 s after it began, long before its last byte.
    QTest::newRow("a byte now and then") << 24 << -1 << kTestTimeout / 3 << false;
    // Each of ~48 KB: 1.8 s in all, within its 600 ms + 2.9 s.
    QTest::newRow("slow but steady") << 128 << 6 << kTestTimeout / 2 << true;
}

void TestCoverDownload::slowTransfersEndByTheirDeadline()
{
    QFETCH(int, side);
    QFETCH(int, pieces);
    QFETCH(int, gapMs);
    QFETCH(bool, arrive);

    // As many slow pictures as there are transfer slots, then two that are quick.
    QJsonArray images;
    QStringList slow;
    for (int i = 0; i < 4; ++i) {
        PictureServer::Route route{noisePng(side, quint32(i))};
        route.trickleMs = gapMs;
        // Rounded up, so that no extra piece is needed for a remainder: 49201 bytes in 6 pieces
        // give 49206 / 6 = 8201 each, where rounding down would leave one byte for a seventh.
        route.trickleBytes = pieces > 0 ? (route.body.size() + pieces - 1) / pieces : 1;
        slow << QStringLiteral("slow%1.png").arg(i);
        m_server->route(slow.last(), route);
        images.append(entry(slow.last(), route.body));
    }
    const QByteArray a = png(Qt::red);
    const QByteArray b = png(Qt::green);
    m_server->route("a.png", {a});
    m_server->route("b.png", {b});
    images.append(entry("a.png", a));
    images.append(entry("b.png", b));
    m_server->route("index.json", {index({package("p", "1", images)})});

    if (!arrive) {
        // Each announcement covers one message, so the four dropped pictures need four.
        for (int i = 0; i < 4; ++i)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("dropped .*slow.*not whole after"));
    }
    DownloadedGrid grid(m_server->url("index.json"));
    QCOMPARE(grid.finished->count(), 1);
    QStringList expected;
    if (arrive) {
        for (const QString &name : qAsConst(slow))
            expected << m_server->url(name);
    }
    // The quick pictures arrive in both rows, which shows that the four slow ones gave their slots
    // back.
    expected << m_server->url("a.png") << m_server->url("b.png");
    QCOMPARE(grid.pickedUrls(), expected);
}

void TestCoverDownload::gridAfterAnOutageAsksAgain()
{
    const QByteArray a = png(Qt::red);
    m_server->route("a.png", {a});
    m_server->route("index.json", {index({package("p", "1", {entry("a.png", a)})})});
    const QString url = m_server->url("index.json");
    m_server->stop();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("using the cached packages"));
    {
        // In its own scope, so that the failed grid is gone before the next one is made and
        // nothing but the static settings could carry over.
        DownloadedGrid down(url);
        QCOMPARE(down.finished->count(), 1);
        QVERIFY(down.widget->isEmpty());
    }

    // The same port as before, so that the address taken earlier works again.
    QVERIFY(m_server->resume());
    DownloadedGrid back(url);
    QCOMPARE(back.finished->count(), 1);
    // The count starts with the server, and the first grid reached nobody, so this single request
    // is the second grid's own.
    QCOMPARE(m_server->requestsFor("index.json"), 1);
    QCOMPARE(back.pickedUrls(), QStringList{m_server->url("a.png")});
}

void TestCoverDownload::cacheKeepsOnlyWhatTheIndexLists()
{
    QMap<QString, QByteArray> pictures;
    int hue = 0;
    for (const QString name : {"1/a.png", "1/b.png", "2/a.png", "3/a.png", "3/x.png", "4/a.png"}) {
        pictures.insert(name, png(QColor::fromHsv(hue, 255, 255)));
        hue += 50;
        // Without a route the server answers x.png with 404, which keeps any package that lists it
        // incomplete.
        if (!name.endsWith("x.png"))
            m_server->route(name, {pictures.value(name)}); // x.png never arrives
    }
    // The grid is destroyed on return, so the cache is examined after loading has ended and its
    // owner is gone. A failed check inside leaves only this lambda.
    const auto load = [&](const QJsonArray &packages) {
        m_server->route("index.json", {index(packages)});
        DownloadedGrid grid(m_server->url("index.json"));
        QCOMPARE(grid.finished->count(), 1);
    };
    // Builds entries for addresses such as "2/a.png", each with the hash and size of its own
    // picture.
    const auto listed = [&](const QString &version, const QStringList &names) {
        QJsonArray images;
        for (const QString &name : names)
            images.append(entry(version + '/' + name, pictures.value(version + '/' + name)));
        return images;
    };

    load({package("a", "1", listed("1", {"a.png"})), package("b", "1", listed("1", {"b.png"}))});
    QCOMPARE(filesUnder(coverCache()),
             (QStringList{"a/1/.complete.json", "a/1/a.png", "b/1/.complete.json", "b/1/b.png",
                          "index.json"}));
    // b is no longer listed, a has a new version.
    load({package("a", "2", listed("2", {"a.png"}))});
    // Both the package that is no longer listed and the replaced version are gone, markers
    // included.
    QCOMPARE(filesUnder(coverCache()),
             (QStringList{"a/2/.complete.json", "a/2/a.png", "index.json"}));
    // Two versions in turn that never complete: the last whole one stays in use beside the
    // listed one, and the one between leaves.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("dropped .*3/x.png"));
    load({package("a", "3", listed("3", {"a.png", "x.png"}))});
    QCOMPARE(filesUnder(coverCache()),
             (QStringList{"a/2/.complete.json", "a/2/a.png", "a/3/a.png", "index.json"}));
    // Announced again because the first announcement was used up by the load before.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("dropped .*3/x.png"));
    // Version 4 borrows the x.png of version 3, which has no route, so it cannot complete either.
    load({package("a", "4",
                  QJsonArray{listed("4", {"a.png"}).first(), listed("3", {"x.png"}).first()})});
    // a/2 is still the last version with a marker, so it stays for use, while a/3 is neither whole
    // nor listed and goes.
    QCOMPARE(filesUnder(coverCache()),
             (QStringList{"a/2/.complete.json", "a/2/a.png", "a/4/a.png", "index.json"}));
}

// Supplies main() with an application object and runs the slots. The moc output is included below
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestCoverDownload)
#include "tst_coverdownload.moc"
