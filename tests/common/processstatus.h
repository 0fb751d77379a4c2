#pragma once

#include <QByteArray>
#include <QFile>

namespace ProcessStatus {

// A size field of /proc/self/status (VmSize, VmPeak, VmRSS, VmHWM) in bytes; -1 where the
// system has no such file or field.
inline qint64 bytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace ProcessStatus
