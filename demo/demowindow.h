#pragma once

#include "avatarmakerpage.h"

#include <QWidget>

/**
 * The demo host's main window: a page for each panel of the module (the avatar maker, the cover
 * picker) and one for the host libraries.
 */
class DemoWindow : public QWidget
{
    Q_OBJECT

public:
    /**
     * @p cameras is what the avatar maker page starts with; @p faceAwareFirstCrop is handed to
     * every panel the pages open.
     */
    explicit DemoWindow(AvatarMakerPage::CameraChoice cameras, bool faceAwareFirstCrop = true,
                        QWidget *parent = nullptr);
    ~DemoWindow() override;

private:
    QWidget *createHostLibrariesPage();
};
