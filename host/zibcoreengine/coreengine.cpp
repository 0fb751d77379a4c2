#include "coreengine.h"

namespace ZibEngine {

CoreEngine *CoreEngine::instance()
{
    // A function-local static: created on first use with thread-safe initialisation and
    // destroyed when the library is unloaded.
    static CoreEngine engine;
    return &engine;
}

CoreEngine::CoreEngine() = default;

CoreEngine::~CoreEngine() = default;

quint64 CoreEngine::currentUserId() const
{
    return m_currentUserId;
}

void CoreEngine::setCurrentUserId(quint64 uid)
{
    if (uid == m_currentUserId)
        return;
    m_currentUserId = uid;
    emit currentUserIdChanged(uid);
}

} // namespace ZibEngine
