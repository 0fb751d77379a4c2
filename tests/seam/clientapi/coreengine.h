#pragma once

#include <QObject>

namespace ZibEngine {

class CoreEngine : public QObject
{
    Q_OBJECT

public:
    static CoreEngine *instance();

    // Its name and whether it is const are the engine's own; the signed-in user's identifier.
    virtual quint64 currentUserId();
};

} // namespace ZibEngine
