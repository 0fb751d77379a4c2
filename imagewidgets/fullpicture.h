#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>

#include <memory>

/**
 * The host's full load of a picture file, run on the module's worker pool while the GUI thread
 * shows a reduced first picture of it. The pool's thread makes the pixmap, which the platforms
 * the module runs on allow (their pixmaps are images in memory).
 *
 * Destroying it abandons the load: the decode runs on to its end (the host's loader cannot be
 * stopped) but nothing of it reaches anyone, and its picture is freed where it ends.
 */
class FullPicture : public QObject
{
    Q_OBJECT
public:
    /** Starts loading @p path with the host's loader. */
    explicit FullPicture(const QString &path);
    ~FullPicture() override;

    /** Whether the load has ended, with a picture or with a refusal. */
    bool isDone() const;

    /**
     * The loaded picture, waited for on the calling thread if the load has not ended yet; a null
     * pixmap for a file the loader refuses. Each call after the first gives a null pixmap: the
     * picture is handed over, not kept.
     */
    QPixmap take();

signals:
    /** The load has ended; emitted on the thread that made the object, at most once. */
    void done();

private:
    struct State;
    std::shared_ptr<State> m_state;
};
