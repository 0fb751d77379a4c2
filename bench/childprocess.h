#pragma once

#include <QByteArray>

#include <vector>

/** Another program run to its end, timed, as a baseline a row sets beside its own figure. */
class ChildProcess
{
public:
    /**
     * Seconds from starting @p program with @p arguments to its end; a negative value when it
     * could not be started or did not exit with 0. Its output goes nowhere, as a script's would.
     */
    static double run(const QByteArray &program, const std::vector<QByteArray> &arguments);
};
