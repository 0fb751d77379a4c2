#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QVector>

/**
 * Another device's bytes, read-only, with a few of them replaced: a picture's header corrected
 * for its decoder without copying the picture. The other device stays open and owned by its
 * owner; its position is this device's while this one reads.
 */
class PatchedDevice : public QIODevice
{
public:
    explicit PatchedDevice(QIODevice *source);
    ~PatchedDevice() override;

    /** Reads give @p bytes at offset @p at instead of what the other device holds there. */
    void patch(qint64 at, const QByteArray &bytes);

    bool isSequential() const override;
    qint64 size() const override;
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    struct Patch
    {
        qint64 at;
        QByteArray bytes;
    };
    QIODevice *m_source;
    QVector<Patch> m_patches;
    qint64 m_at = 0; // where the next read starts in the other device
};
