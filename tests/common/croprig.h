#pragma once

#include "converlocalpagewidget.h"
#include "imagepreviewlabel.h"
#include "makeavatarwidget.h"

#include "modalanswers.h"
#include "testpictures.h"
#include "widgetprobe.h"

#include <QGraphicsView>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// Either panel's crop view with a picture loaded the user's way, and what a test reads of it,
// for the tests that hold both crop views to one behaviour.
namespace CropRig {

struct Rig
{
    std::unique_ptr<QWidget> panel;
    QGraphicsView *view = nullptr;
    QSlider *slider = nullptr;
    QSize picture;
    std::function<QImage()> crop;    // the finished picture the host would get now
    std::function<QImage()> preview; // the (larger) preview
};

// The avatar maker of @p type, shown, with a regions picture of @p size opened through the
// file dialog (saved in @p dir).
inline Rig avatarMaker(const QTemporaryDir &dir, const QSize &size, AvatarType type = SquareAvatar)
{
    using WidgetProbe::child;
    Rig rig;
    auto *panel = new MakeAvatarWidget(nullptr, type);
    rig.panel.reset(panel);
    panel->show();
    rig.picture = size;
    ModalAnswers::answerFileDialog(TestPictures::savedPicture(dir, QStringLiteral("rig.png"),
                                                              TestPictures::regionsPicture(size)));
    child<QPushButton>(*panel, type == WideCover ? "pushButton_take" : "pushButton_local")->click();
    rig.view = child<QGraphicsView>(*panel, "graphicsView");
    rig.slider = child<QSlider>(*panel, "horizontalSlider");
    rig.crop = [panel] { return panel->getPixmap().toImage(); };
    const char *preview = type == WideCover ? "label_preview_cover" : "label_preview_large";
    rig.preview = [panel, preview] {
        return child<QLabel>(*panel, preview)->pixmap(Qt::ReturnByValue).toImage();
    };
    return rig;
}

// The cover picker, shown, with a regions picture of @p size on its local page, as the host
// presets one.
inline Rig coverPicker(const QSize &size)
{
    Rig rig;
    auto *panel = new ConverLocalPageWidget(false);
    rig.panel.reset(panel);
    panel->show();
    rig.picture = size;
    panel->setLocalPixmal(QPixmap::fromImage(TestPictures::regionsPicture(size)));
    rig.view = WidgetProbe::child<QGraphicsView>(*panel, "localPageView");
    rig.slider = WidgetProbe::child<QSlider>(*panel, "zoomSlider");
    rig.crop = [panel] { return panel->getPixmap().toImage(); };
    rig.preview = [panel] {
        return panel->findChild<ImagePreviewLabel *>()->pixmap(Qt::ReturnByValue).toImage();
    };
    return rig;
}

} // namespace CropRig
