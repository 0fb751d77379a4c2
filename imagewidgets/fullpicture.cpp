#include "fullpicture.h"

#include "workerpool.h"

#include <zibutils.h>

#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include <utility>

struct FullPicture::State
{
    QMutex mutex;
    QWaitCondition ended;
    bool done = false;
    // Cleared under the mutex by the object's destructor: the pool's thread then no longer
    // posts to it. The object's own destruction drops what was posted before.
    FullPicture *owner = nullptr;
    QPixmap picture;
};

FullPicture::FullPicture(const QString &path)
    : m_state(std::make_shared<State>())
{
    m_state->owner = this;
    WorkerPool::instance()->start([state = m_state, path] {
        QPixmap picture = ZibUtils::loadFromPath(path);
        QMutexLocker lock(&state->mutex);
        state->done = true;
        state->ended.wakeAll();
        if (!state->owner)
            return; // abandoned: the picture goes with this thread's last reference to it
        state->picture = std::move(picture);
        QMetaObject::invokeMethod(state->owner, &FullPicture::done, Qt::QueuedConnection);
    });
}

FullPicture::~FullPicture()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->owner = nullptr;
    m_state->picture = QPixmap();
}

bool FullPicture::isDone() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->done;
}

QPixmap FullPicture::take()
{
    QMutexLocker lock(&m_state->mutex);
    while (!m_state->done)
        m_state->ended.wait(&m_state->mutex);
    return std::exchange(m_state->picture, QPixmap());
}
