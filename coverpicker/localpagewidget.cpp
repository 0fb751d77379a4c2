#include "localpagewidget.h"

#include "converlocalpagewidget.h"
#include "cropfollower.h"
#include "cropgeometry.h"
#include "cropview.h"
#include "cropviewstate.h"
#include "customgraphicspixmapitem.h"
#include "dashedborderwidget.h"
#include "faceframer.h"
#include "finishedpicture.h"
#include "fullpicture.h"
#include "pendingfullpicture.h"
#include "imagepreviewlabel.h"
#include "pictureopener.h"
#include "pictureturn.h"
#include "previewscaler.h"
#include "previewshaper.h"

#include <globalstyle.h>
#include <zibutils.h>

#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>

namespace {

// The view is as large as the window: the 340 of the frame less its margins of 2 on the left
// and top and 1 on the right and bottom.
constexpr int kWindowSide = 340 - 2 - 1;
constexpr QSize kFrameSize(340, 340);
constexpr QSize kPreviewSize(80, 80);
constexpr QSize kZoomButtonSize(20, 20);
constexpr int kBarWidth = 340;
constexpr int kPageTopMargin = 18;
constexpr int kFrameToBarSpacing = 12;
constexpr int kPreviewCornerRadius = 6;

const QColor kPlaceholderGround(QStringLiteral("#F5F6F7"));
const QColor kPlaceholderText(QStringLiteral("#7A7D82"));

const char *const kPlaceholderIcon = ":/images/LocalPageDefIcon2.svg";
const char *const kDefaultPreviewIcon = ":/images/LocalPageDefIcon.svg";

void renderSvg(QPainter &painter, const char *path, const QRectF &target)
{
    QSvgRenderer renderer(QString::fromLatin1(path));
    renderer.render(&painter, target);
}

} // namespace

LocalPageWidget::LocalPageWidget(bool isCover, QWidget *parent)
    : QWidget(parent)
    , m_avatarType(isCover ? SquareCover : CircleAvatar)
{
    GlobalStyle::getInstance()->applyCurrentStyle(this, QStringLiteral("QWidget_NormalWhiteBg"),
                                                  false);

    auto *layout = new QVBoxLayout(this);
    // Everything centred in the tab page, down to the hint within its 427 pixels of height; the
    // hint may be wider than the frame.
    layout->setContentsMargins(0, kPageTopMargin, 0, 0);
    layout->setSpacing(0);

    m_dashedBorderWidget = new DashedBorderWidget;
    m_dashedBorderWidget->setFixedSize(kFrameSize);
    auto *frameLayout = new QVBoxLayout(m_dashedBorderWidget);
    frameLayout->setContentsMargins(2, 2, 1, 1);
    frameLayout->setSpacing(0);
    layout->addWidget(m_dashedBorderWidget, 0, Qt::AlignHCenter);

    m_graphicsView = new QGraphicsView;
    m_graphicsView->setObjectName(QStringLiteral("localPageView"));
    m_graphicsView->setStyleSheet(
        QStringLiteral("QGraphicsView{border: none; border-radius: 6px;background-color: white;}"));
    frameLayout->addWidget(m_graphicsView);

    layout->addSpacing(kFrameToBarSpacing);
    initGraphicsView();
    layout->addWidget(createZoomWidget(), 0, Qt::AlignHCenter);
    m_faceFramer = new FaceFramer(m_graphicsView, m_pixmapItem, m_zoomSlider, m_cropFollower);
    initFullPicture();
    layout->addSpacing(8);

    auto *hint = new QLabel(qtTrId("ID_LocalPageWidget_OnlySomeImageSupported"));
    layout->addWidget(hint, 0, Qt::AlignHCenter);
    GlobalStyle::getInstance()->applyCurrentFontSize(hint, 14, QFont::Normal);
    hint->setObjectName(QStringLiteral("IM_GrayText"));

    // Starts with its invitation rather than a blank white frame; the preview, the OK button and
    // the picker's result stay untouched until the host or the user asks for something.
    resetPage(true);
}

LocalPageWidget::~LocalPageWidget()
{
    m_fullPicture->drop();
    // The viewport outlives this page's members until the QWidget base deletes it.
    m_graphicsView->viewport()->removeEventFilter(this);
}

void LocalPageWidget::setPreviewLabel(ImagePreviewLabel *label)
{
    m_previewLabel = label;
}

void LocalPageWidget::setCoverPicker(ConverLocalPageWidget *picker)
{
    m_coverPicker = picker;
}

QWidget *LocalPageWidget::createZoomWidget()
{
    auto *bar = new QWidget;
    bar->setFixedWidth(kBarWidth);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    m_uploadButton = new QPushButton(qtTrId("ID_Upload_Image"));
    m_uploadButton->setObjectName(QStringLiteral("uploadButton"));
    GlobalStyle::getInstance()->applyCurrentFontSize(m_uploadButton, 16, QFont::Normal);
    GlobalStyle::getInstance()->applyCurrentStyle(
        m_uploadButton, QStringLiteral("QPushButton_IMButton_Style5"), false);
    // As wide as the wider of its two captions: the zoom controls beside it stay where they are
    // when "upload again" replaces the first one.
    int uploadWidth = 0;
    for (const char *id : {"ID_UploadAgain", "ID_Upload_Image"}) {
        m_uploadButton->setText(qtTrId(id));
        uploadWidth = qMax(uploadWidth, m_uploadButton->sizeHint().width());
    }
    m_uploadButton->setFixedWidth(uploadWidth);
    m_uploadButton->setCursor(Qt::PointingHandCursor);
    // Return presses it while it has the focus, in a host's dialog or window alike; elsewhere
    // in a host's dialog Return answers OK (ConverLocalPageWidget::showEvent).
    m_uploadButton->setAutoDefault(true);
    connect(m_uploadButton, &QPushButton::clicked, this, &LocalPageWidget::onClickedReuploadButton);
    layout->addWidget(m_uploadButton);
    layout->addSpacing(25);

    // The left button shows a minus and steps down, the right one a plus and steps up.
    m_zoomInButton = new QToolButton;
    m_zoomInButton->setObjectName(QStringLiteral("zoomInButton"));
    m_zoomInButton->setFixedSize(kZoomButtonSize);
    m_zoomInButton->setStyleSheet(
        QStringLiteral("QToolButton{background: transparent; border: none; image: "
                       "url(\":/images/LocalPageZoonin.svg\");}"
                       "QToolButton:hover{image: url(\":/images/LocalPageZoonin_hover.svg\");}"));
    connect(m_zoomInButton, &QToolButton::clicked, this, &LocalPageWidget::onClickedZoominButton);
    layout->addWidget(m_zoomInButton);

    m_zoomSlider = new QSlider(Qt::Horizontal);
    m_zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    m_zoomSlider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    GlobalStyle::getInstance()->applyCurrentStyle(m_zoomSlider, QStringLiteral("QSlider_IMNormal"),
                                                  false);
    connect(m_zoomSlider, &QSlider::valueChanged, this, &LocalPageWidget::onZoomSliderValueChanged);
    layout->addWidget(m_zoomSlider);

    m_zoomOutButton = new QToolButton;
    m_zoomOutButton->setObjectName(QStringLiteral("zoomOutButton"));
    m_zoomOutButton->setFixedSize(kZoomButtonSize);
    m_zoomOutButton->setStyleSheet(
        QStringLiteral("QToolButton{background: transparent; border: none; image: "
                       "url(\":/images/LocalPageZoonout.svg\");}"
                       "QToolButton:hover{image: url(\":/images/LocalPageZoonout_hover.svg\");}"));
    connect(m_zoomOutButton, &QToolButton::clicked, this, &LocalPageWidget::onClickedZoomoutButton);
    layout->addWidget(m_zoomOutButton);
    CropView::nameZoomControls(m_graphicsView, m_zoomInButton, m_zoomSlider, m_zoomOutButton);
    return bar;
}

void LocalPageWidget::initGraphicsView()
{
    m_pixmapItem = CropView::setUp(m_graphicsView, m_avatarType, this);
    // The page's white ground, which shows through the crop view's rounded corners.
    m_pixmapItem->setBackdrop(Qt::white);
    QGraphicsView *view = m_graphicsView;
    m_cropFollower = new CropFollower(view);
    connect(m_cropFollower, &CropFollower::cropMoved, this, &LocalPageWidget::onCropMoved);
    // Keys go to the view, which holds the focus; the mouse and the wheel to its viewport.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    connect(PictureTurn::of(view), &PictureTurn::turnRequested, this,
            &LocalPageWidget::turnPicture);
}

void LocalPageWidget::setPixmap(const QPixmap &pixmap)
{
    // A full load still on its way is for a picture that this one replaces.
    if (m_fullPicture)
        m_fullPicture->drop();
    m_pixmapItem->setPixmap(pixmap);
    m_graphicsView->setSceneRect(0, 0, pixmap.width(), pixmap.height());
}

void LocalPageWidget::adjustGraphicsView()
{
    const double fit =
        CropView::fit(m_graphicsView, m_pixmapItem, QSizeF(kWindowSide, kWindowSide));
    if (fit > 0)
        m_minScale = m_scale = fit;
    // Half a notch turned over the last picture is no turn over this one.
    m_wheelRemainder = 0;
    // The fit is the slider's first value. Blocked: its handler would redo the zoom and the crop
    // for nothing.
    const QSignalBlocker blocker(m_zoomSlider);
    m_zoomSlider->setValue(m_zoomSlider->minimum());
}

void LocalPageWidget::fitAgain()
{
    // Back to the first crop the user saw, with the crop and the preview following: the
    // faces' framing where there was one, else the fitted scale, centred.
    adjustGraphicsView();
    m_faceFramer->restoreFirstCrop();
    takeCrop();
    updatePreview();
    m_graphicsView->viewport()->update();
}

// Reset (fitAgain) keeps the turn: CropView::fit() fits the turned picture, and the face-aware
// first crop, made for the unturned one, is not run again.
void LocalPageWidget::turnPicture(int quarters)
{
    if (!m_isLoaded)
        return;
    // A face search still under way would frame the picture as it was.
    m_faceFramer->touched();
    m_scale = CropView::turn(m_graphicsView, m_pixmapItem, QSizeF(kWindowSide, kWindowSide),
                             quarters, m_minScale, m_zoomSlider);
    takeCrop();
    updatePreview();
}

void LocalPageWidget::onZoomSliderValueChanged(int value)
{
    // A zoom step past the fit needs the full picture's detail; a refused one undid the step.
    if (!awaitFullPicture())
        return;
    // The view's transformation anchor, under the mouse, decides which picture point stays.
    m_scale = CropView::zoomTo(m_graphicsView, m_minScale, value);
    takeCrop();
    updatePreview();
}

void LocalPageWidget::onClickedZoominButton()
{
    m_zoomSlider->setValue(m_zoomSlider->value() - 1);
}

void LocalPageWidget::onClickedZoomoutButton()
{
    m_zoomSlider->setValue(m_zoomSlider->value() + 1);
}

void LocalPageWidget::takeCrop()
{
    m_cropPixmap = m_cropFollower->take(m_pixmapItem->pixmap());
    m_cropSource = m_cropFollower->takenRect();
}

void LocalPageWidget::onCropMoved(bool byUser)
{
    if (!m_isLoaded)
        return;
    // What the window shows, or showed last if the host has hidden the page since.
    m_cropPixmap = m_cropFollower->takeCrop(m_pixmapItem->pixmap(), m_cropPixmap);
    m_cropSource = m_cropFollower->takenRect();
    // A page that is merely shown or laid out anew chose nothing: it keeps its crop up to date
    // but takes the result (and the preview that shows it) from a featured pick only when the
    // user moves the picture.
    if (byUser || !m_coverPicker || m_coverPicker->m_source == ConverLocalPageWidget::LocalSource)
        updatePreview();
}

void LocalPageWidget::updatePreview()
{
    if (!m_previewLabel)
        return;
    // Reduced from the picture's pyramid first, to what the preview needs on this screen: the
    // shaping then has nothing large left to shrink.
    const double ratio = qMax(devicePixelRatioF(), ZibUtils::screenDeviceRatio(this));
    // A featured pick (no source in the picture) is not the view's, nor turned.
    const QPixmap reduced = PreviewScaler::reduceTurnedToCover(
        m_cropPixmap, PreviewScaler::deviceSize(kPreviewSize, ratio), &m_pixmapItem->pyramid(),
        m_cropSource, m_cropSource.isEmpty() ? 0 : PictureTurn::quartersOf(m_graphicsView));
    m_previewLabel->setPixmap(
        GenerateAvatarPreviewImage(reduced, kPreviewSize, devicePixelRatioF()));
    if (m_coverPicker)
        m_coverPicker->m_source = ConverLocalPageWidget::LocalSource;
}

QPixmap LocalPageWidget::GenerateAvatarPreviewImage(const QPixmap &pixmap, QSize size, double ratio)
{
    if (m_avatarType == CircleAvatar)
        return PreviewShaper::circle(pixmap, size, ZibUtils::screenDeviceRatio(this));
    return PreviewShaper::roundedCover(pixmap, size, ratio, kPreviewCornerRadius);
}

void LocalPageWidget::resetPage(bool keepPreview)
{
    m_faceFramer->cancel();
    PictureTurn::of(m_graphicsView)->setQuarters(0);
    const double r = ZibUtils::screenDeviceRatio(this);

    QImage placeholder(int(kWindowSide * r), int(kWindowSide * r), QImage::Format_RGBA8888);
    placeholder.fill(kPlaceholderGround);
    {
        QPainter painter(&placeholder);
        const int iconWidth = int(58 * r);
        renderSvg(
            painter, kPlaceholderIcon,
            QRectF((placeholder.width() - iconWidth) / 2, int(146 * r), iconWidth, int(48 * r)));
        QFont font = painter.font();
        font.setPixelSize(int(15 * r));
        painter.setFont(font);
        const QString text = qtTrId("ID_LocalPage_UploadPicture");
        const int textWidth = QFontMetrics(font).horizontalAdvance(text);
        painter.setPen(kPlaceholderText);
        painter.drawText(
            QRect((placeholder.width() - textWidth) / 2, int(208 * r), textWidth, int(18 * r)),
            Qt::AlignCenter, text);
    }
    setPixmap(QPixmap::fromImage(placeholder));
    adjustGraphicsView();
    setImageLoaded(false);
    m_uploadButton->setText(qtTrId("ID_Upload_Image"));
    m_dashedBorderWidget->setShowBorder(true);
    if (keepPreview)
        return;

    QImage preview(int(kPreviewSize.width() * r), int(kPreviewSize.height() * r),
                   QImage::Format_RGBA8888);
    preview.fill(kPlaceholderGround);
    {
        QPainter painter(&preview);
        const int w = int(42 * r);
        const int h = int(16 * r);
        renderSvg(painter, kDefaultPreviewIcon,
                  QRectF(int((kPreviewSize.width() * r - w) / 2),
                         int((kPreviewSize.height() * r - h) / 2), w, h));
    }
    if (m_coverPicker)
        m_coverPicker->m_okButton->setEnabled(false);
    m_cropPixmap = QPixmap::fromImage(preview);
    m_cropSource = QRect();
    updatePreview();
}

void LocalPageWidget::loadPixmap(const QPixmap &pixmap, bool whole)
{
    // Nothing to show: the page stays as it was.
    if (pixmap.isNull())
        return;
    m_isEmpty = false;
    PictureTurn::of(m_graphicsView)->setQuarters(0);
    setPixmap(pixmap);
    adjustGraphicsView();
    takeShownCrop(pixmap);
    updatePreview();
    m_uploadButton->setText(qtTrId("ID_UploadAgain"));
    setImageLoaded(true);
    if (m_coverPicker)
        m_coverPicker->m_okButton->setEnabled(true);
    m_dashedBorderWidget->setShowBorder(false);
    if (whole)
        m_faceFramer->pictureEntered(QSizeF(kWindowSide, kWindowSide), m_minScale);
}

// The part of @p picture that the crop window shows, as the page's crop.
void LocalPageWidget::takeShownCrop(const QPixmap &picture)
{
    QRect source = CropGeometry::visibleSceneRect(m_graphicsView);
    if (source.isEmpty()) {
        // Off screen (another tab is shown): the square, near the middle of the picture, that
        // the fitted window will show once the page is shown.
        source = CropView::fittedWindow(m_graphicsView, QSize(kWindowSide, kWindowSide));
    }
    source = source.intersected(picture.rect());
    m_cropPixmap = CropGeometry::sharedPart(picture, source);
    m_cropSource = source;
    m_cropFollower->taken(source);
}

void LocalPageWidget::setFaceAwareFirstCrop(bool on)
{
    m_faceFramer->setEnabled(on);
}

void LocalPageWidget::setCurrentPixmap(const QPixmap &pixmap)
{
    m_cropPixmap = pixmap;
    m_cropSource = QRect();
    updatePreview();
}

QPixmap LocalPageWidget::getPixmap() const
{
    // The result is the full picture's, also when read right after the opening.
    const_cast<LocalPageWidget *>(this)->awaitFullPicture();
    if (m_isEmpty)
        return QPixmap();
    // The host may read right after a scroll, before the queued refresh has run.
    return m_cropFollower->currentCrop(m_pixmapItem->pixmap(), m_cropPixmap);
}

QPixmap LocalPageWidget::finishedPicture(const QSize &outputSize) const
{
    if (m_isEmpty)
        return QPixmap();
    return FinishedPicture::render(getPixmap(), outputSize, nullptr, QRect(),
                                   PictureTurn::quartersOf(m_graphicsView));
}

void LocalPageWidget::onClickedReuploadButton()
{
    const double ratio = std::max(1.0, m_graphicsView->devicePixelRatioF());
    const int side = std::max(qCeil(kWindowSide * ratio), FinishedPicture::squareSize().width());
    PictureOpener::Chosen chosen = PictureOpener::openFirst(this, QSize(side, side));
    // Cancelled or refused: the page keeps whatever it showed.
    if (chosen.picture.isNull())
        return;
    if (!chosen.full) {
        loadPixmap(chosen.picture);
        return;
    }
    // What the new picture replaces is whole, so that undoing it never brings back a first copy.
    if (!awaitFullPicture())
        return;
    const bool loaded = m_isLoaded;
    const QPixmap crop = m_cropPixmap;
    const QRect cropSource = m_cropSource;
    const QPixmap preview = m_previewLabel ? m_previewLabel->pixmap(Qt::ReturnByValue) : QPixmap();
    const QString uploadText = m_uploadButton->text();
    const int source = m_coverPicker ? m_coverPicker->m_source : 0;
    const bool okEnabled = m_coverPicker && m_coverPicker->m_okButton->isEnabled();
    PendingFullPicture::Undo undo;
    undo.then = [=] {
        CropView::zoomChanged(m_graphicsView);
        setImageLoaded(loaded);
        m_dashedBorderWidget->setShowBorder(!loaded);
        m_uploadButton->setText(uploadText);
        m_cropPixmap = crop;
        m_cropSource = cropSource;
        m_cropFollower->taken(cropSource);
        if (m_previewLabel)
            m_previewLabel->setPixmap(preview);
        if (m_coverPicker) {
            m_coverPicker->m_source = source;
            m_coverPicker->m_okButton->setEnabled(okEnabled);
        }
    };
    m_fullPicture->start(
        std::move(chosen.full), [&] { loadPixmap(chosen.picture, false); }, std::move(undo));
}

bool LocalPageWidget::awaitFullPicture()
{
    return m_fullPicture->await();
}

void LocalPageWidget::initFullPicture()
{
    PendingFullPicture::Panel panel;
    panel.owner = this;
    panel.view = m_graphicsView;
    panel.item = m_pixmapItem;
    panel.slider = m_zoomSlider;
    panel.minScale = &m_minScale;
    panel.scale = &m_scale;
    panel.setPixmap = [this](const QPixmap &picture) { setPixmap(picture); };
    panel.cropWindow = [] { return QSizeF(kWindowSide, kWindowSide); };
    panel.swapped = [this](const QPixmap &picture, bool untouched) {
        takeShownCrop(picture);
        // The preview follows only where the page is the result's source, as a move would.
        if (!m_coverPicker || m_coverPicker->m_source == ConverLocalPageWidget::LocalSource)
            updatePreview();
        if (untouched)
            m_faceFramer->pictureEntered(QSizeF(kWindowSide, kWindowSide), m_minScale);
    };
    m_fullPicture = std::make_unique<PendingFullPicture>(std::move(panel));
}

void LocalPageWidget::setImageLoaded(bool loaded)
{
    m_isEmpty = !loaded;
    m_isLoaded = loaded;
    QWidget *viewport = m_graphicsView->viewport();
    if (loaded) {
        viewport->setCursor(Qt::ArrowCursor);
        m_graphicsView->setDragMode(QGraphicsView::ScrollHandDrag);
    } else {
        m_graphicsView->setDragMode(QGraphicsView::NoDrag);
        viewport->setCursor(Qt::PointingHandCursor);
    }
    // The view's rounded white ground only matters in the empty frame, where it keeps the
    // dashed border's corners clear. Over a picture the page below is the same white, and the
    // style sheet's rounded fill beneath the cut corners of every repaint costs more than the
    // picture itself.
    m_graphicsView->setAttribute(Qt::WA_StyledBackground, !loaded);
    m_zoomInButton->setEnabled(loaded);
    m_zoomOutButton->setEnabled(loaded);
    m_zoomSlider->setEnabled(loaded);
    m_pixmapItem->setMaskVisible(loaded);
    PictureTurn::of(m_graphicsView)->setOffered(loaded);
    // The placeholder is no crop to follow.
    m_cropFollower->setEnabled(loaded);
    viewport->update();
}

bool LocalPageWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_graphicsView && m_isLoaded) {
        return CropView::zoomByKey(
            event, m_zoomSlider, [this] { fitAgain(); },
            [this](int quarters) { turnPicture(quarters); });
    }
    if (watched != m_graphicsView->viewport())
        return QWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::Wheel:
        if (m_isLoaded) {
            // A notch is one slider step, and a touchpad's small turns add up to one; a purely
            // horizontal turn steps down.
            const auto *wheel = static_cast<QWheelEvent *>(event);
            if (const int step = CropView::wheelStep(wheel, m_wheelRemainder))
                m_zoomSlider->setValue(m_zoomSlider->value() + step);
        }
        return true;
    case QEvent::MouseButtonPress:
        if (m_isLoaded)
            return false; // the view starts its hand drag
        onClickedReuploadButton();
        return true;
    case QEvent::MouseButtonDblClick:
        if (!m_isLoaded || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        fitAgain();
        return true;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        if (!m_isLoaded)
            return true;
        takeCrop();
        updatePreview();
        m_graphicsView->viewport()->update();
        return false;
    default:
        return false;
    }
}
