/*
 * Measures one benchmark row in a second process of the same executable. run() starts it with an
 * environment variable set and a filter for the row; the child sees the variable through
 * measuringHere() and answers with print(). The tag at the start of that line lets the parent pick
 * it out of the other benchmark output.
 */
#include "rowapart.h"

#include "benchrows.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>

namespace {

const char kVariable[] = "AVATARKIT_BENCH_ROW_APART";
const char kLineTag[] = "row-apart";

} // namespace

bool RowApart::measuringHere()
{
    return qEnvironmentVariableIsSet(kVariable);
}

void RowApart::print(const std::vector<double> &figures, bool ok)
{
    std::printf("%s", kLineTag);
    // 17 significant digits let a double survive the trip through text unchanged.
    for (const double figure : figures)
        std::printf(" %.17g", figure);
    std::printf(" %s\n", ok ? "ok" : "error");
    std::fflush(stdout);
}

std::vector<double> RowApart::run(const std::string &row, size_t count, QString *error)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The library adds the row's settings to its name ("/iterations:1").
    QStringList arguments{
        QStringLiteral("--benchmark_filter=^%1(/|$)").arg(QString::fromStdString(row))};
    if (BenchRows::smoke())
        arguments << QStringLiteral("--smoke");
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(15 * 60 * 1000) || child.exitStatus() != QProcess::NormalExit) {
        child.kill();
        *error = QStringLiteral("the measuring process did not finish");
        return {};
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        // The tag and the status make two fields more than the figures: a count of 2 expects four,
        // as in "row-apart 1.5 2.5 ok". A failure line needs its count figures too, or it is
        // passed over as other output.
        if (fields.size() != int(count) + 2 || fields.constFirst() != kLineTag)
            continue;
        if (fields.constLast() != "ok") {
            *error = QStringLiteral("the measuring process reported an error");
            return {};
        }
        std::vector<double> figures;
        for (size_t i = 1; i <= count; ++i)
            figures.push_back(fields.at(int(i)).toDouble());
        return figures;
    }
    *error = QStringLiteral("the measuring process printed no figures");
    return {};
}
