#pragma once

#include <zibcoreengine_export.h>

#include <QObject>

namespace ZibEngine {

/** The host's core engine: knows who is signed in. */
class ZIBCOREENGINE_EXPORT CoreEngine : public QObject
{
    Q_OBJECT

public:
    /** The process-wide engine; never null. */
    static CoreEngine *instance();

    /** Identifier of the signed-in user; 0 while nobody is signed in. */
    virtual quint64 currentUserId() const;
    /** Signs in the user @p uid (the host's job). */
    void setCurrentUserId(quint64 uid);

signals:
    void currentUserIdChanged(quint64 uid);

protected:
    CoreEngine();
    ~CoreEngine() override;

private:
    quint64 m_currentUserId = 0;
};

} // namespace ZibEngine
