#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

// Tests that check what survives into another process run their own binary again: started with
// an argument of the test's choosing, the binary does one thing and prints what it saw. Tests of
// a program run that program the same way.
namespace ChildProcess {

struct Result
{
    int exitCode = -1; // -1 when the child crashed or did not finish in time
    QByteArray output; // its standard output
    QByteArray errors; // its standard error
};

inline Result run(const QString &program, const QStringList &arguments, int timeoutMs = 30000,
                  const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                  const QString &workingDirectory = QString())
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(workingDirectory);
    child.start(program, arguments);
    Result result;
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished();
        return result;
    }
    if (child.exitStatus() == QProcess::NormalExit)
        result.exitCode = child.exitCode();
    result.output = child.readAllStandardOutput();
    result.errors = child.readAllStandardError();
    return result;
}

inline Result runSelf(const QStringList &arguments, int timeoutMs = 30000)
{
    return run(QCoreApplication::applicationFilePath(), arguments, timeoutMs);
}

} // namespace ChildProcess
