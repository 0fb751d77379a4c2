/*
 * Guards the frame size and mirroring with one mutex, so setters take effect on the next frame a
 * capturing thread makes.
 */
#include "camerabackend.h"

CameraBackend::CameraBackend(QObject *parent)
    : QObject(parent)
{}

CameraBackend::~CameraBackend() = default;

void CameraBackend::setFrameSize(const QSize &size)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_settings.size = size;
}

void CameraBackend::setMirrored(bool mirrored)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_settings.mirrored = mirrored;
}

CameraBackend::FrameSettings CameraBackend::frameSettings() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    // Copied before the lock is released, so the caller never sees a half-written size.
    return m_settings;
}
