#include "makeavatarwidget.h"
#include "ui_makeavatarwidget.h"

#include "cameraitem.h"
#include "cropfollower.h"
#include "cropgeometry.h"
#include "cropview.h"
#include "cropviewstate.h"
#include "customgraphicspixmapitem.h"
#include "faceframer.h"
#include "finishedpicture.h"
#include "fullpicture.h"
#include "pendingfullpicture.h"
#include "lowresolutionhint.h"
#include "modulecatalogue.h"
#include "pictureoffer.h"
#include "pictureopener.h"
#include "pictureturn.h"
#include "previewscaler.h"
#include "previewshaper.h"
#include "warningbox.h"

#include <avatarmanager.h>
#include <zibutils.h>

#include <QAbstractItemView>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>

namespace {

constexpr QSize kPanelSize(566, 509);
constexpr QSize kCameraFrameSize(300, 300);
constexpr QSize kWideCoverViewSize(298, 169);
constexpr QSize kSmallPreviewSize(40, 40);
constexpr QSize kLargePreviewSize(80, 80);
constexpr QSize kCoverPreviewSize(160, 90);
constexpr int kCameraPopupWidth = 221;
constexpr int kCameraListVisibleItems = 5;
constexpr int kSliderSteps = 20;
// The crop view has a 1-pixel border on its left and on its right; the window is that much
// smaller than the view.
constexpr int kViewBorders = 2;
// Space between the camera-error icon and what it stands beside.
constexpr int kErrorIconGap = 6;
// How long a retry without a camera shows that it looks for one, so that the user sees it try.
constexpr int kCameraSearchMs = 800;

// What the form's style sheet paints under the crop view, the live image and the square previews:
// the panel and those pages are plain white.
constexpr QRgb kFormGround = 0xffffffff;

// The user the core engine takes for whoever is signed in.
constexpr quint64 kCurrentUser = ~quint64(0);

const char *const kDefaultCover = ":/images/microlecture_default_cover.png";

// Indices of the pages of the three stacked widgets, in the form's page order.
enum CenterPage { StartPage = 0, ErrorPage, CropPage, CameraPage, CoverStartPage, LibraryPage };
enum LowPage { HintPage = 0, SnapshotPage, TakeAndZoomPage };
enum PreviewPage { SquarePreviewPage = 0, WidePreviewPage };

} // namespace

MakeAvatarWidget::MakeAvatarWidget(QWidget *parent, AvatarType type)
    : QWidget(parent)
    , m_avatarType(type)
    , m_camera(Channel(0), false, nullptr)
{
    // Before the form's widgets exist: new flags on a panel that has them restyle every one.
    setWindowFlags(Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    ui = new Ui::Widget;
    ui->setupUi(this);

    setAttribute(Qt::WA_StyledBackground);
    setFixedSize(kPanelSize);

    // Return presses the focused push button, in a host's dialog or window alike; anywhere else
    // in a host's dialog it answers OK, which the panel makes the dialog's default once it is
    // shown (see eventFilter).
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(true);

    connect(ui->pushButton_ok, &QPushButton::clicked, this, [this] {
        // The finished picture is made from the full one, never from a reduced first copy.
        if (awaitFullPicture())
            emit clickBtnOk();
    });
    connect(ui->pushButton_cancel, &QPushButton::clicked, this, &MakeAvatarWidget::clickBtnCancel);

    connect(&m_camera, &ZibCamera::deviceListChanged, this, &MakeAvatarWidget::onCameraListChanged);
    connect(&m_camera, &ZibCameraBase::currentDeivceChanged, this,
            &MakeAvatarWidget::updateCurrentDevice);
    m_camera.setFrameSize(kCameraFrameSize);

    initVideoStream();
    initGraphicsView();
    initFullPicture();
    ui->label_6->setAvatarType(m_avatarType);
    initCameraErrorIcon();
    initDisplay();
    initPictureDrops();

    // The take button offers what starts the crop over: another snapshot, file or cover.
    m_cameraTakeText = ModuleCatalogue::text("ID_MakeAvatar_Retake");
    m_localTakeText = ModuleCatalogue::text("ID_MakeAvatar_ChooseAgain");
    m_coverTakeText = ModuleCatalogue::text("ID_MakeAvatar_ChangeCover");

    switch (m_avatarType) {
    case SquareCover:
        gotoStep(CoverChooseSource);
        connect(ui->pushButton_LoadImage, &QPushButton::clicked, this,
                &MakeAvatarWidget::on_pushButton_local_clicked);
        connect(ui->pushButton_Autodyne, &QPushButton::clicked, this,
                &MakeAvatarWidget::on_pushButton_camera_clicked);
        connect(ui->pIconGroupWidget, &IconGroupWidget::currentSelectedImageChanged, this,
                &MakeAvatarWidget::onCurrentSelectedImageChanged);
        break;
    case WideCover:
        gotoStep(WideCoverCrop);
        // The built-in cover is no choice of the user's: nothing to warn about.
        LowResolutionHint::of(ui->graphicsView)->setWatching(false);
        break;
    default:
        gotoStep(ChooseSource);
        break;
    }
}

MakeAvatarWidget::~MakeAvatarWidget()
{
    m_fullPicture->drop();
    closeCamera();
    // The child widgets outlive the form object until the QWidget base deletes them; nothing they
    // or the camera still emit may reach this half-destroyed panel.
    m_camera.disconnect(this);
    ui->comboBox_camera->disconnect(this);
    ui->pIconGroupWidget->disconnect(this);
    m_cropFollower->disconnect(this);
    ui->graphicsView->viewport()->removeEventFilter(this);
    ui->label_error_desc1->removeEventFilter(this);
    ui->pushButton_error->removeEventFilter(this);
    removeEventFilter(this);
    delete ui;
    ui = nullptr;
}

QPixmap MakeAvatarWidget::getPixmap() const
{
    // A host may read without OK; the result is the full picture's all the same.
    const_cast<MakeAvatarWidget *>(this)->awaitFullPicture();
    switch (m_step) {
    case CameraCrop:
    case LocalCrop:
        return finishedPicture(FinishedPicture::squareSize());
    case WideCoverCrop:
        // The built-in default cover is no choice of the user's.
        if (m_isDefaultCover)
            return QPixmap();
        return finishedPicture(FinishedPicture::wideSize());
    default:
        return QPixmap();
    }
}

bool MakeAvatarWidget::getPixmapAndUrl(QPixmap &pixmap, QUrl &url)
{
    if (m_step != CoverLibrary)
        return false;
    pixmap = m_cropPixmap;
    url = m_selectUrl;
    return true;
}

void MakeAvatarWidget::setCover(const QPixmap &pixmap)
{
    if (m_avatarType != WideCover)
        return;
    leaveDefaultCover();
    PictureTurn::of(ui->graphicsView)->setQuarters(0);
    setPixmap(pixmap);
    adjustGraphicsView();
    updatePreview();
    frameFaces();
}

void MakeAvatarWidget::setFaceAwareFirstCrop(bool on)
{
    m_faceFramer->setEnabled(on);
}

bool MakeAvatarWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && (filterPictureDrop(event) || filterPaste(event)))
        return true;
    // Only a button already inside the dialog can become its default, and before the dialog
    // picks the first auto-default one it finds.
    if (watched == this && event->type() == QEvent::Show)
        ui->pushButton_ok->setDefault(true);
    // The error page's layout moved what the icon stands beside; nothing is filtered.
    if ((watched == ui->label_error_desc1 || watched == ui->pushButton_error) &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        placeCameraErrorIcon();
    }
    if (!isCropStep())
        return QWidget::eventFilter(watched, event);
    if (watched == ui->graphicsView) {
        return CropView::zoomByKey(
            event, ui->horizontalSlider, [this] { fitAgain(); },
            [this](int quarters) { turnPicture(quarters); });
    }
    if (watched != ui->graphicsView->viewport())
        return false;

    if (event->type() == QEvent::Wheel) {
        // A notch is one zoom step, and a touchpad's small turns add up to one: towards the user
        // shrinks the picture, away from the user enlarges it.
        const auto *wheel = static_cast<QWheelEvent *>(event);
        if (const int step = CropView::wheelStep(wheel, m_wheelRemainder))
            ui->horizontalSlider->setValue(ui->horizontalSlider->value() + step);
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        fitAgain();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The end of a drag: the view goes on handling the release.
        updatePreview();
    }
    return false;
}

void MakeAvatarWidget::initDisplay()
{
    QCustomComboBox *cameras = ui->comboBox_camera;
    cameras->setEditable(false);
    cameras->view()->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    cameras->setMaxVisibleItems(kCameraListVisibleItems);
    cameras->setItemDelegate(new CameraItem(this));
    cameras->setPopupWidth(kCameraPopupWidth);
    cameras->setPopupOffset(QPoint(0, 0));

    cameras->setAccessibleName(ModuleCatalogue::text("ID_MakeAvatar_CameraList"));
    ui->pIconGroupWidget->setAccessibleName(qtTrId("ID_CoverLocalPage_FeaturedPhotos"));
    CropView::nameZoomControls(ui->graphicsView, ui->pushButton_zoomin, ui->horizontalSlider,
                               ui->pushButton_zoomout);

    ui->pushButton_local->setText(qtTrId("ID_MakeAvatar_Local"));
    ui->pushButton_camera->setText(qtTrId("ID_Camera_Selfie"));
    ui->pushButton_error->setText(qtTrId("ID_Camera_Selfie"));
    ui->label_desc->setText(qtTrId("ID_MakeAvatar_ChooseLocalOrCameraTake"));
    ui->label_error_desc1->setText(qtTrId("ID_MakeAvatar_CameraOpenFailed"));
    ui->label_error_desc2->setText(qtTrId("ID_MakeAvatar_CheckYouDevic"));
    ui->label_preview_desc->setText(qtTrId("ID_MakeAvatar_AvatarPreview"));
    ui->label_3->setText(qtTrId("ID_MakeAvatar_OnlySupport"));
    // The catalogue's words may run long in some languages: wrap, never clip.
    ui->label_3->setWordWrap(true);
    ui->label_5->setText(qtTrId("ID_MakeAvatar_Carema"));
    ui->pushButton_retake->setText(qtTrId("ID_MakeAvatar_Take"));
    ui->pushButton_back->setText(qtTrId("ID_back"));
    ui->pushButton_ok->setText(qtTrId("ID_ok"));
    ui->pushButton_cancel->setText(qtTrId("ID_cancel"));

    ui->pushButton_retake->setEnabled(false);

    // The live image and the previews change with every camera frame; standing on their page's
    // colour, they repaint alone, without the panel's and the pages' rounded backgrounds.
    const QColor ground = QColor::fromRgb(kFormGround);
    ui->label_6->setBackdrop(ground);
    ui->label_preview_small->setBackdrop(ground);
    ui->label_preview_large->setBackdrop(ground);
}

void MakeAvatarWidget::gotoStep(Step step)
{
    // What each step shows: the pages of the three stacked widgets (-1 keeps the preview page as
    // it was), Back and OK.
    struct Layout
    {
        CenterPage centre;
        LowPage low;
        int previews;
        bool back;
        bool ok;
    };
    const auto layoutOf = [](Step s) -> Layout {
        switch (s) {
        case ChooseSource:
            return {StartPage, HintPage, SquarePreviewPage, false, false};
        case CameraError:
            return {ErrorPage, HintPage, -1, true, false};
        case CameraLive:
            return {CameraPage, SnapshotPage, -1, true, false};
        case CameraCrop:
        case LocalCrop:
            return {CropPage, TakeAndZoomPage, -1, true, true};
        case CoverChooseSource:
            return {CoverStartPage, HintPage, SquarePreviewPage, false, false};
        case CoverLibrary:
            return {LibraryPage, HintPage, -1, true, false};
        case WideCoverCrop:
            break;
        }
        return {CropPage, TakeAndZoomPage, WidePreviewPage, false, true};
    };
    const bool crop = step == CameraCrop || step == LocalCrop || step == WideCoverCrop;
    // The picture a search was looking at leaves the view, or is framed anew.
    m_faceFramer->cancel();
    // Each step's picture comes in unturned, a library pick too.
    PictureTurn::of(ui->graphicsView)->setQuarters(0);
    // Only a crop step's window shows a crop that the result has to follow.
    m_cropFollower->setEnabled(crop);

    // Leaving the live step stops the camera; every step that shows the crop view or the live
    // image starts from an unzoomed view.
    if (crop || step == CameraLive)
        reset();
    if (step != CameraLive)
        disconnectCamera();

    const Layout layout = layoutOf(step);
    ui->pushButton_back->setVisible(layout.back);
    ui->pushButton_ok->setEnabled(layout.ok);
    ui->stackedCenter->setCurrentIndex(layout.centre);
    ui->stackedLow->setCurrentIndex(layout.low);
    if (layout.previews >= 0)
        ui->stackedWidget_2->setCurrentIndex(layout.previews);

    if (crop || step == CameraLive) {
        ui->graphicsView->setEnabled(crop);
        ui->pushButton_zoomin->setVisible(crop);
        ui->horizontalSlider->setVisible(crop);
        ui->pushButton_zoomout->setVisible(crop);
    } else {
        clearPicture();
    }

    switch (step) {
    case CameraLive:
        ui->pushButton_retake->setEnabled(false);
        m_liveFrame = QPixmap();
        break;
    case CameraCrop:
        ui->pushButton_take->setText(m_cameraTakeText);
        showSnapshot();
        break;
    case LocalCrop:
        ui->pushButton_take->setText(m_localTakeText);
        break;
    case CoverLibrary: {
        // The picture was cleared and OK is off: an earlier pick must not stay marked as if it
        // could be confirmed.
        int package = -1;
        int image = -1;
        ui->pIconGroupWidget->getCurrentSelected(package, image);
        if (package >= 0)
            ui->pIconGroupWidget->setCurrentSelected(package, -1);
        break;
    }
    case WideCoverCrop:
        ui->graphicsView->setFixedSize(kWideCoverViewSize);
        ui->pushButton_take->setText(m_coverTakeText);
        setPixmap(QPixmap(QString::fromLatin1(kDefaultCover)));
        adjustGraphicsView();
        updatePreview();
        break;
    default:
        break;
    }
    m_step = step;
    PictureTurn::of(ui->graphicsView)->setOffered(isTurnable());
    updatePreview();
    if (step == CameraCrop)
        frameFaces();
}

void MakeAvatarWidget::reset()
{
    m_scale = m_minScale = 1.0;
    ui->horizontalSlider->setRange(0, kSliderSteps);
    ui->horizontalSlider->setValue(0);
    ui->graphicsView->resetTransform();
    CropView::zoomChanged(ui->graphicsView);
    ui->label_6->clear();
}

void MakeAvatarWidget::clearPicture()
{
    m_pixmapItem->setPixmap(QPixmap());
}

void MakeAvatarWidget::on_pushButton_back_clicked()
{
    gotoStep(m_avatarType == SquareCover ? CoverChooseSource : ChooseSource);
}

void MakeAvatarWidget::on_pushButton_local_clicked()
{
    PictureOpener::Chosen chosen = PictureOpener::openFirst(this, fittedNeed());
    if (!chosen.full) {
        showLocalPicture(chosen.picture);
        return;
    }
    // What the new picture replaces is whole, so that undoing it never brings back a first copy.
    awaitFullPicture();
    const Step step = m_step;
    const bool defaultCover = m_isDefaultCover;
    PendingFullPicture::Undo undo;
    undo.first = [this, step] {
        if (m_step != step)
            gotoStep(step);
    };
    undo.then = [this, defaultCover] {
        m_isDefaultCover = defaultCover;
        // The built-in cover is no choice of the user's: nothing to warn about.
        LowResolutionHint::of(ui->graphicsView)
            ->setWatching(!(m_isDefaultCover && m_avatarType == WideCover));
        CropView::zoomChanged(ui->graphicsView);
        updatePreview();
    };
    m_fullPicture->start(
        std::move(chosen.full), [&] { showLocalPicture(chosen.picture, false); }, std::move(undo));
}

// @p whole: the picture is the file's own; a reduced first copy waits for it before faces are
// looked for, as the framing is in the full picture's pixels.
void MakeAvatarWidget::showLocalPicture(const QPixmap &picture, bool whole)
{
    // Cancelled or refused: the panel stays as it was.
    if (picture.isNull())
        return;
    leaveDefaultCover();
    // A 16:9 cover is replaced in place and keeps its wide crop view.
    if (m_step != WideCoverCrop)
        gotoStep(LocalCrop);
    PictureTurn::of(ui->graphicsView)->setQuarters(0);
    setPixmap(picture);
    adjustGraphicsView();
    updatePreview();
    if (whole)
        frameFaces();
}

// The device pixels the fitted crop window shows, and at least the finished picture's: a first
// picture that has them looks at the fit as the full one does, without the low-resolution hint.
QSize MakeAvatarWidget::fittedNeed() const
{
    const QSizeF window = cropWindow();
    const QSize finished = m_avatarType == WideCover ? FinishedPicture::wideSize()
                                                     : FinishedPicture::squareSize();
    const double ratio = std::max(1.0, ui->graphicsView->devicePixelRatioF());
    return QSize(std::max(qCeil(window.width() * ratio), finished.width()),
                 std::max(qCeil(window.height() * ratio), finished.height()));
}

bool MakeAvatarWidget::awaitFullPicture()
{
    return m_fullPicture->await();
}

void MakeAvatarWidget::leaveDefaultCover()
{
    m_isDefaultCover = false;
    LowResolutionHint::of(ui->graphicsView)->setWatching(true);
    PictureTurn::of(ui->graphicsView)->setOffered(isTurnable());
}

// ---- Paste and drop ----------------------------------------------------------------------------

void MakeAvatarWidget::initPictureDrops()
{
    // The panel's own events come to its filter, beside those of its crop view: drops, and the
    // keys that its children leave to it (filterPaste).
    setAcceptDrops(true);
    installEventFilter(this);
}

bool MakeAvatarWidget::takesLocalPictures() const
{
    // The steps that offer a local picture through a button.
    return m_step == ChooseSource || m_step == LocalCrop || m_step == CoverChooseSource ||
           m_step == WideCoverCrop;
}

bool MakeAvatarWidget::filterPictureDrop(QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Refused, the drag shows the forbidden cursor. Accepted only as a copy: a move would
        // let the source delete what the panel merely reads.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (event->type() == QEvent::DragEnter) {
            // What a drag offers is looked at once as it comes in, not at every move of the
            // pointer: each look may fetch the data from the application it comes from, and
            // check a file on disk.
            m_dragOffersPicture = (drag->possibleActions() & Qt::CopyAction) &&
                                  PictureOffer::isOffered(drag->mimeData());
        }
        if (takesLocalPictures() && m_dragOffersPicture) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        PictureOffer offer;
        if (takesLocalPictures() && (drop->possibleActions() & Qt::CopyAction))
            offer = PictureOffer::from(drop->mimeData());
        if (offer.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The drag's source waits until the drop returns; a refusal's warning box must not hold
        // it in its event loop.
        QTimer::singleShot(0, this, [this, offer] { takePictureOffer(offer); });
        return true;
    }
    default:
        return false;
    }
}

bool MakeAvatarWidget::filterPaste(QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    // No shortcut of the panel's own: a host's window-wide paste would match the same keys, and
    // Qt then fires neither. Where the panel takes a picture it claims the keys from every
    // shortcut through the override, wherever the focus is inside it, and pastes on the press
    // that follows; elsewhere they are left to the host. Outside the panel neither reaches it.
    auto *key = static_cast<QKeyEvent *>(event);
    if (!takesLocalPictures() || !key->matches(QKeySequence::Paste))
        return false;
    key->accept();
    if (event->type() == QEvent::KeyPress)
        pastePicture();
    return true;
}

void MakeAvatarWidget::pastePicture()
{
    // A clipboard without a picture (a text, say) pastes nothing, and says nothing either.
    const PictureOffer offer = PictureOffer::from(QGuiApplication::clipboard()->mimeData());
    if (!offer.isEmpty())
        takePictureOffer(offer);
}

void MakeAvatarWidget::takePictureOffer(const PictureOffer &offer)
{
    // A queued drop may find that the host has meanwhile moved the panel on.
    if (takesLocalPictures())
        showLocalPicture(PictureOpener(this).take(offer));
}

void MakeAvatarWidget::on_pushButton_CoverLibrary_clicked()
{
    IconGroupWidget *library = ui->pIconGroupWidget;
    if (library->isEmpty() && library->isLoaded()) {
        WarningBox::show(this, qtTrId("ID_NoCoverLibrary"));
        return;
    }
    // A library that is still loading is entered: its pictures appear as they arrive.
    gotoStep(CoverLibrary);
}

void MakeAvatarWidget::onCurrentSelectedImageChanged(const QPixmap &displayPixmap,
                                                     const QUrl &selectUrl)
{
    ui->pushButton_ok->setEnabled(true);
    m_selectUrl = selectUrl;
    // The library pick is taken whole: the crop view is hidden in the library step and its
    // scene and zoom stay as they were. The host gets it as the item holds it, in its own
    // pixels.
    m_pixmapItem->setPixmap(displayPixmap);
    m_cropPixmap = m_pixmapItem->pixmap();
    updatePreview();
}

// ---- Crop view and zoom ------------------------------------------------------------------------

void MakeAvatarWidget::initGraphicsView()
{
    m_pixmapItem = CropView::setUp(ui->graphicsView, m_avatarType, this);
    // The form's ground, which shows through the crop view's rounded corners.
    m_pixmapItem->setBackdrop(QColor::fromRgb(kFormGround));
    QGraphicsView *view = ui->graphicsView;
    // Keys go to the view, which holds the focus; the mouse and the wheel to its viewport.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    // The crop result has to follow every way the view moves, not only the end of a drag.
    m_cropFollower = new CropFollower(view);
    m_cropFollower->setEnabled(false);
    connect(m_cropFollower, &CropFollower::cropMoved, this, &MakeAvatarWidget::refreshChangedCrop);
    m_faceFramer = new FaceFramer(view, m_pixmapItem, ui->horizontalSlider, m_cropFollower);
    connect(PictureTurn::of(view), &PictureTurn::turnRequested, this,
            &MakeAvatarWidget::turnPicture);
}

void MakeAvatarWidget::initFullPicture()
{
    PendingFullPicture::Panel panel;
    panel.owner = this;
    panel.view = ui->graphicsView;
    panel.item = m_pixmapItem;
    panel.slider = ui->horizontalSlider;
    panel.minScale = &m_minScale;
    panel.scale = &m_scale;
    panel.setPixmap = [this](const QPixmap &picture) { setPixmap(picture); };
    panel.cropWindow = [this] { return cropWindow(); };
    panel.swapped = [this](const QPixmap &, bool untouched) {
        updatePreview();
        if (untouched)
            frameFaces();
    };
    m_fullPicture = std::make_unique<PendingFullPicture>(std::move(panel));
}

void MakeAvatarWidget::setPixmap(const QPixmap &pixmap)
{
    // A full load still on its way is for a picture that this one replaces.
    if (m_fullPicture)
        m_fullPicture->drop();
    m_pixmapItem->setPixmap(pixmap);
    // Every camera frame has the size of the one before; setting the same rectangle again would
    // still make the view ask its style for its scroll bars' sizes.
    const QRectF scene(0, 0, pixmap.width(), pixmap.height());
    if (ui->graphicsView->sceneRect() != scene)
        ui->graphicsView->setSceneRect(scene);
}

void MakeAvatarWidget::adjustGraphicsView()
{
    const double fit = CropView::fit(ui->graphicsView, m_pixmapItem, cropWindow());
    if (fit <= 0)
        return;
    m_minScale = m_scale = fit;
    // Half a notch turned over the last picture is no turn over this one.
    m_wheelRemainder = 0;
    // The fit is slider value 0, also for a 16:9 cover replaced without leaving its crop step;
    // otherwise the next zoom step jumps from the old picture's zoom. Blocked: the slider's
    // handler would redo the transform and the previews for nothing.
    const QSignalBlocker blocker(ui->horizontalSlider);
    ui->horizontalSlider->setValue(0);
}

// The crop window inside the view's side borders, in view pixels.
QSizeF MakeAvatarWidget::cropWindow() const
{
    return QSizeF(ui->graphicsView->width() - kViewBorders,
                  ui->graphicsView->height() - kViewBorders);
}

void MakeAvatarWidget::frameFaces()
{
    m_faceFramer->pictureEntered(cropWindow(), m_minScale);
}

void MakeAvatarWidget::fitAgain()
{
    // Back to the first crop the user saw, with the crop and the previews following: the
    // faces' framing where there was one, else the fitted scale, centred.
    adjustGraphicsView();
    m_faceFramer->restoreFirstCrop();
    updatePreview();
}

// Reset (fitAgain) keeps the turn: CropView::fit() fits the turned picture, and the face-aware
// first crop, made for the unturned one, is not run again.
void MakeAvatarWidget::turnPicture(int quarters)
{
    if (!isTurnable())
        return;
    // A face search still under way would frame the picture as it was.
    m_faceFramer->touched();
    m_scale = CropView::turn(ui->graphicsView, m_pixmapItem, cropWindow(), quarters, m_minScale,
                             ui->horizontalSlider);
    updatePreview();
}

// A picture of the user's is under the crop window: not the built-in cover.
bool MakeAvatarWidget::isTurnable() const
{
    return isCropStep() && !(m_step == WideCoverCrop && m_isDefaultCover);
}

void MakeAvatarWidget::on_horizontalSlider_valueChanged(int value)
{
    // A zoom step past the fit needs the full picture's detail; a refused one undid the step.
    if (!awaitFullPicture())
        return;
    m_scale = CropView::zoomTo(ui->graphicsView, m_minScale, value);
    updatePreview();
}

// The form's names are the reverse of what the buttons do: zoomin lowers the scale (its icon is
// the minus), zoomout raises it.
void MakeAvatarWidget::on_pushButton_zoomin_clicked()
{
    ui->horizontalSlider->setValue(ui->horizontalSlider->value() - 1);
}

void MakeAvatarWidget::on_pushButton_zoomout_clicked()
{
    ui->horizontalSlider->setValue(ui->horizontalSlider->value() + 1);
}

void MakeAvatarWidget::updatePreview()
{
    switch (m_step) {
    case CameraLive:
        m_cropPixmap = shownFrame();
        break;
    case CameraCrop:
    case LocalCrop:
    case CoverLibrary:
    case WideCoverCrop:
        m_cropPixmap = m_cropFollower->take(m_pixmapItem->pixmap());
        break;
    default:
        break;
    }
    showPreviews();
}

void MakeAvatarWidget::showPreviews()
{
    switch (m_step) {
    case CameraLive:
        // Not the crop view's picture: no part of its pyramid.
        showSquarePreviews(m_cropPixmap, QRect());
        break;
    case CameraCrop:
    case LocalCrop:
    case CoverLibrary:
        showSquarePreviews(m_cropPixmap, m_cropFollower->takenRect());
        break;
    case WideCoverCrop: {
        QLabel *cover = ui->label_preview_cover;
        // The fractional ratio: the whole one of a 1.5 screen is 1, a picture stretched up.
        const double ratio = cover->devicePixelRatioF();
        // Reduced from the picture's pyramid first: the shaping then has nothing left to shrink.
        const QPixmap reduced = PreviewScaler::reduceTurnedToCover(
            m_cropPixmap, PreviewScaler::deviceSize(kCoverPreviewSize, ratio),
            &m_pixmapItem->pyramid(), m_cropFollower->takenRect(),
            PictureTurn::quartersOf(ui->graphicsView));
        cover->setPixmap(GenerateAvatarPreviewImage(reduced, kCoverPreviewSize, ratio));
        break;
    }
    default:
        // No picture of the user's yet: the current avatar stands in for it.
        showSquarePreviews(AvatarManager::instance().getUserAvatar(kCurrentUser), QRect());
        break;
    }
}

// @p sourceRect: where @p source lies in the crop view's picture; empty for any other picture.
void MakeAvatarWidget::showSquarePreviews(const QPixmap &source, const QRect &sourceRect)
{
    QLabel *small = ui->label_preview_small;
    QLabel *large = ui->label_preview_large;
    // A large photo is averaged down once, to what the larger preview needs, rather than once
    // per preview, and from the picture's pyramid: both previews then shrink a picture of a few
    // hundred pixels.
    const double ratio = qMax(ZibUtils::screenDeviceRatio(this),
                              qMax(small->devicePixelRatioF(), large->devicePixelRatioF()));
    const QSize size = PreviewScaler::deviceSize(kLargePreviewSize, ratio);
    // Live frames, thirty a second, take the quicker shrink: a camera frame is too small for a
    // reduced level to help, and its pyramid, built anew for each frame, would cost more than
    // the previews. Only the crop view's own picture is turned.
    const QPixmap reduced =
        m_step == CameraLive
            ? PreviewScaler::reduceFrameToCover(source, size)
            : PreviewScaler::reduceTurnedToCover(
                  source, size,
                  PreviewScaler::pyramidHelps(source.size(), size) ? &m_pixmapItem->pyramid()
                                                                   : nullptr,
                  sourceRect, sourceRect.isEmpty() ? 0 : PictureTurn::quartersOf(ui->graphicsView));
    small->setPixmap(
        GenerateAvatarPreviewImage(reduced, kSmallPreviewSize, small->devicePixelRatioF()));
    large->setPixmap(
        GenerateAvatarPreviewImage(reduced, kLargePreviewSize, large->devicePixelRatioF()));
}

QPixmap MakeAvatarWidget::GenerateAvatarPreviewImage(const QPixmap &source, QSize size,
                                                     double ratio)
{
    switch (m_avatarType) {
    case SquareAvatar:
    case SquareCover:
        return PreviewShaper::roundedSquare(source, size, ZibUtils::screenDeviceRatio(this));
    case WideCover:
        return PreviewShaper::roundedCover(source, size, ratio);
    default:
        return PreviewShaper::circle(source, size, ZibUtils::screenDeviceRatio(this));
    }
}

bool MakeAvatarWidget::isCropStep() const
{
    return m_step == CameraCrop || m_step == LocalCrop || m_step == WideCoverCrop;
}

void MakeAvatarWidget::refreshChangedCrop()
{
    if (!isCropStep())
        return;
    // What the window shows, or showed last if the host has hidden the panel since.
    m_cropPixmap = m_cropFollower->takeCrop(m_pixmapItem->pixmap(), m_cropPixmap);
    showPreviews();
}

QPixmap MakeAvatarWidget::currentCrop() const
{
    // The host may read right after a scroll, before the queued refresh has run.
    return m_cropFollower->currentCrop(m_pixmapItem->pixmap(), m_cropPixmap);
}

// The current crop rendered as the host gets it, at @p outputSize.
QPixmap MakeAvatarWidget::finishedPicture(const QSize &outputSize) const
{
    return FinishedPicture::render(currentCrop(), outputSize, &m_pixmapItem->pyramid(),
                                   m_cropFollower->currentRect(m_pixmapItem->pixmap()),
                                   PictureTurn::quartersOf(ui->graphicsView));
}

// ---- Camera ------------------------------------------------------------------------------------

void MakeAvatarWidget::initVideoStream()
{
    // Frames are connected only while the live image is shown (on_pushButton_camera_clicked).
}

void MakeAvatarWidget::initCameraErrorIcon()
{
    m_errorIconLabel = new QLabel(ui->page_2);
    m_errorIconLabel->setObjectName(QStringLiteral("label_error_icon"));
    m_errorIconLabel->setFixedSize(18, 18);
    m_errorIconLabel->move(198, 138);
    // That fixed place lies on the camera button's right edge once the page is laid out; the
    // icon follows the texts instead, in whatever size a catalogue gives them.
    ui->label_error_desc1->installEventFilter(this);
    ui->pushButton_error->installEventFilter(this);
}

void MakeAvatarWidget::placeCameraErrorIcon()
{
    // Left of where the centred failure text starts; where a long text leaves no room there,
    // centred above the camera button.
    const QLabel *failure = ui->label_error_desc1;
    const int textWidth = failure->fontMetrics().horizontalAdvance(failure->text());
    const int textLeft = failure->x() + (failure->width() - textWidth) / 2;
    const QSize icon = m_errorIconLabel->size();
    QPoint place(textLeft - kErrorIconGap - icon.width(),
                 failure->y() + (failure->height() - icon.height()) / 2);
    if (place.x() < 0) {
        const QPushButton *retry = ui->pushButton_error;
        place = QPoint(retry->x() + (retry->width() - icon.width()) / 2,
                       retry->y() - kErrorIconGap - icon.height());
    }
    m_errorIconLabel->move(place);
}

void MakeAvatarWidget::openCamera()
{
    if (!m_cameraOpened) {
        m_camera.startCapture(0);
        m_cameraOpened = true;
    }
}

void MakeAvatarWidget::closeCamera()
{
    if (m_cameraOpened) {
        m_camera.stopCapture();
        m_cameraOpened = false;
    }
}

void MakeAvatarWidget::disconnectCamera()
{
    if (m_step != CameraLive)
        return;
    disconnect(&m_camera, &ZibCameraBase::imageReady, this, &MakeAvatarWidget::onCameraImage);
    closeCamera();
}

void MakeAvatarWidget::on_pushButton_camera_clicked()
{
    if (m_camera.getDeviceList().empty()) {
        gotoStep(CameraError);
        return;
    }
    openCamera();
    updateCameraList();
    updateCurrentDevice();
    disconnectCamera();
    connect(&m_camera, &ZibCameraBase::imageReady, this, &MakeAvatarWidget::onCameraImage);
    gotoStep(CameraLive);
}

void MakeAvatarWidget::on_pushButton_error_clicked()
{
    // The error page's button is the camera button once more: a camera plugged in meanwhile is
    // opened at once.
    if (!m_camera.getDeviceList().empty()) {
        on_pushButton_camera_clicked();
        return;
    }
    // Otherwise the page looks for one for a moment (a camera that comes meanwhile ends it),
    // then says again that there is none.
    showCameraSearch(true);
    QTimer::singleShot(kCameraSearchMs, this, &MakeAvatarWidget::endCameraSearch);
}

// While the error page's retry looks for a camera, it says so and takes no second press.
void MakeAvatarWidget::showCameraSearch(bool searching)
{
    m_cameraSearching = searching;
    ui->pushButton_error->setEnabled(!searching);
    ui->label_error_desc1->setText(searching
                                       ? ModuleCatalogue::text("ID_MakeAvatar_SearchingCamera")
                                       : qtTrId("ID_MakeAvatar_CameraOpenFailed"));
    ui->label_error_desc2->setText(searching ? QString() : qtTrId("ID_MakeAvatar_CheckYouDevic"));
    m_errorIconLabel->setVisible(!searching);
    placeCameraErrorIcon();
}

void MakeAvatarWidget::endCameraSearch()
{
    if (!m_cameraSearching)
        return;
    showCameraSearch(false);
    // A user who has left the error page meanwhile finds it as before when coming back.
    if (m_step == CameraError)
        on_pushButton_camera_clicked();
}

void MakeAvatarWidget::updateCameraList()
{
    QCustomComboBox *cameras = ui->comboBox_camera;
    cameras->clear();
    disconnect(cameras, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &MakeAvatarWidget::onCurrentIndexChanged);
    const std::map<QString, QString> devices = m_camera.getDeviceList();
    for (const auto &device : devices)
        cameras->addItem(device.second, device.first);
    connect(cameras, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MakeAvatarWidget::onCurrentIndexChanged);
}

void MakeAvatarWidget::updateCurrentDevice()
{
    QCustomComboBox *cameras = ui->comboBox_camera;
    const QString current = m_camera.getCurrentDevice();
    if (current == cameras->currentData().toString())
        return;
    const int index =
        cameras->findData(current, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        m_camera.setCurrentDevice(cameras->itemData(0).toString(), false, true);
    else
        cameras->setCurrentIndex(index);
}

void MakeAvatarWidget::onCurrentIndexChanged(int index)
{
    if (index == -1)
        return;
    m_camera.setCurrentDevice(ui->comboBox_camera->itemData(index).toString(), false, true);
}

void MakeAvatarWidget::onCameraListChanged()
{
    updateCameraList();
    // The refilled list shows its first camera: it names the live one again, and a camera that
    // went is replaced by a listed one, as the camera button does. With nothing listed the
    // device is kept, so that the same camera plugged back in resumes.
    if (ui->comboBox_camera->count() > 0) {
        updateCurrentDevice();
        endCameraSearch();
    }
}

void MakeAvatarWidget::onCameraImage(const QImage &image)
{
    // Frames emitted just before the camera stopped may still be queued; once the live image is
    // left they would overwrite the snapshot the user took, so they are dropped.
    if (m_step != CameraLive)
        return;
    ui->pushButton_retake->setEnabled(!image.isNull());
    QPixmap frame = QPixmap::fromImage(image);
    // The frame is used in its own pixels, whatever ratio its camera tagged it with: a ratio of 2
    // would shrink it to a quarter of the crop scene. The new pixmap is not shared, so this
    // copies nothing.
    frame.setDevicePixelRatio(1);
    ui->label_6->setPixmap(frame);
    // The crop view is hidden while the live image runs, and the snapshot starts unzoomed
    // whatever it was fitted to: the frame goes to it only once it is taken.
    m_liveFrame = frame;
    updatePreview();
}

// What the live image shows of the last frame, the part the previews show too: the label draws
// the frame unscaled from its top left corner.
QPixmap MakeAvatarWidget::shownFrame() const
{
    return CropGeometry::sharedPart(m_liveFrame,
                                    m_liveFrame.rect().intersected(ui->label_6->rect()));
}

// The last live frame becomes the picture to crop, at the scale the step has reset the view to,
// centred.
void MakeAvatarWidget::showSnapshot()
{
    setPixmap(m_liveFrame);
    m_liveFrame = QPixmap();
    QGraphicsView *view = ui->graphicsView;
    view->centerOn(view->sceneRect().center());
    CropView::zoomChanged(view);
}

// pushButton_retake is the button captioned "take" that takes the snapshot; pushButton_take
// retakes it (or picks another file).
void MakeAvatarWidget::on_pushButton_retake_clicked()
{
    gotoStep(CameraCrop);
}

void MakeAvatarWidget::on_pushButton_take_clicked()
{
    switch (m_step) {
    case CameraLive:
        gotoStep(CameraCrop);
        break;
    case CameraCrop:
        on_pushButton_camera_clicked();
        break;
    case LocalCrop:
    case WideCoverCrop:
        on_pushButton_local_clicked();
        break;
    default:
        gotoStep(ChooseSource);
        break;
    }
}
