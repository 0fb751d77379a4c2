#include "fuzzenvironment.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

void quietMessages(QtMsgType, const QMessageLogContext &, const QString &)
{
    // Every broken input makes a decoder or the settings store warn; printing it would only
    // slow the run down and bury a real report.
}

} // namespace

// Fontconfig keeps caches for the life of the process, which LeakSanitizer takes for leaks. Qt
// Core's JSON parser (5.15.8) loses the object or array it made for a key that comes again in the
// same object ({"a":{},"a":1}); its inner frames carry no symbols, and Qt has no frame pointers,
// so the runs that parse JSON unwind allocations in full (scripts/run-fuzzers.sh) to reach the
// parser's entry.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:QJsonDocument::fromJson\n";
}

QString FuzzEnvironment::setUp(int *argc, char ***argv)
{
    // Destroyed at exit, which removes whatever the inputs left behind.
    static QTemporaryDir scratch;
    if (!scratch.isValid())
        fail("a scratch folder could be made", __FILE__, __LINE__);
    const QDir root(scratch.path());
    const char *const folders[][2] = {{"HOME", "home"},
                                      {"XDG_CONFIG_HOME", "config"},
                                      {"XDG_DATA_HOME", "data"},
                                      {"XDG_CACHE_HOME", "cache"},
                                      {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto &folder : folders) {
        const QString path = root.filePath(QString::fromLatin1(folder[1]));
        root.mkpath(path);
        qputenv(folder[0], QFile::encodeName(path));
    }
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Pictures need a GUI application. It stays alive until the process ends: tearing it down from
    // a static destructor after libFuzzer's exit leaves screen objects behind as false leaks.
    static QGuiApplication *app = new QGuiApplication(*argc, *argv);
    Q_UNUSED(app)
    qInstallMessageHandler(quietMessages);
    const QString work = root.filePath(QStringLiteral("work"));
    root.mkpath(work);
    return work;
}

void FuzzEnvironment::fail(const char *condition, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}
