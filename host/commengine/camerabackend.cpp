#include "camerabackend.h"

CameraBackend::CameraBackend(QObject *parent)
    : QObject(parent)
{}

CameraBackend::~CameraBackend() = default;
