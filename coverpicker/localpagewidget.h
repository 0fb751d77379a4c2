#pragma once

#include "avatartype.h"

#include <QPixmap>
#include <QWidget>

#include <memory>

class ConverLocalPageWidget;
class CropFollower;
class CustomGraphicsPixmapItem;
class FaceFramer;
class PendingFullPicture;
class DashedBorderWidget;
class ImagePreviewLabel;
class QGraphicsView;
class QPushButton;
class QSlider;
class QToolButton;

/**
 * The cover picker's local upload page: a 337 × 337 crop view in which the user opens a
 * picture, drags it with the hand and zooms it with a slider, two buttons and the wheel.
 *
 * Every change of what the window shows refreshes the crop and the borrowed 80 × 80 preview and
 * makes this page the cover picker's result source. While the page is empty it shows a
 * placeholder, and a press anywhere on the view opens the file dialog.
 */
class LocalPageWidget : public QWidget
{
    Q_OBJECT

public:
    /** A cover page (@p isCover true) crops rounded squares, otherwise circles. */
    explicit LocalPageWidget(bool isCover, QWidget *parent = nullptr);
    ~LocalPageWidget() override;

    /** Borrows the label that receives the preview; null for none. */
    void setPreviewLabel(ImagePreviewLabel *label);
    /** Borrows the owning cover picker, whose OK button and result source the page sets. */
    void setCoverPicker(ConverLocalPageWidget *picker);
    /**
     * Shows the empty state. With @p keepPreview false also puts the placeholder preview into
     * the label and disables the cover picker's OK button.
     */
    void resetPage(bool keepPreview);
    /**
     * Shows @p pixmap fitted to the window, as if the user had opened it. @p whole: the picture
     * is the file's own; a reduced first copy waits for it before faces are looked for, as the
     * framing is in the full picture's pixels.
     */
    void loadPixmap(const QPixmap &pixmap, bool whole = true);
    /** Frames faces in the first crop of each picture loaded from now on; off at first. */
    void setFaceAwareFirstCrop(bool on);
    /** Makes @p pixmap the current result and previews it; the view and the state stay. */
    void setCurrentPixmap(const QPixmap &pixmap);
    /** The crop of what the window shows, in picture pixels; a null pixmap while empty. */
    QPixmap getPixmap() const;
    /** getPixmap() as the host gets it: at @p outputSize, turned as the view is. */
    QPixmap finishedPicture(const QSize &outputSize) const;
    /**
     * Waits for the full picture of a file whose reduced first picture the page shows, and puts
     * it in its place; false when the file turned out unreadable, the page is as before the
     * file was chosen and the user has been warned. True at once when nothing is waited for.
     */
    bool awaitFullPicture();

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void onClickedReuploadButton();
    // As in the avatar maker, the names are the reverse of what the buttons do: zoom-in lowers
    // the scale (its icon is the minus), zoom-out raises it.
    void onClickedZoominButton();
    void onClickedZoomoutButton();
    void onZoomSliderValueChanged(int value);

private:
    QWidget *createZoomWidget();
    void initGraphicsView();
    void setPixmap(const QPixmap &pixmap);
    void adjustGraphicsView();
    void fitAgain();
    void turnPicture(int quarters);
    void takeCrop();
    void takeShownCrop(const QPixmap &picture);
    void updatePreview();
    QPixmap GenerateAvatarPreviewImage(const QPixmap &pixmap, QSize size, double ratio);
    void setImageLoaded(bool loaded);
    void onCropMoved(bool byUser);
    void initFullPicture();

    QGraphicsView *m_graphicsView = nullptr;
    QPushButton *m_uploadButton = nullptr;
    QToolButton *m_zoomInButton = nullptr;
    QToolButton *m_zoomOutButton = nullptr;
    QSlider *m_zoomSlider = nullptr;
    ImagePreviewLabel *m_previewLabel = nullptr;
    ConverLocalPageWidget *m_coverPicker = nullptr;
    DashedBorderWidget *m_dashedBorderWidget = nullptr;
    CustomGraphicsPixmapItem *m_pixmapItem = nullptr;
    AvatarType m_avatarType;
    double m_scale = 1.0;
    double m_minScale = 1.0;
    bool m_isEmpty = true;
    QPixmap m_cropPixmap;
    // Where m_cropPixmap lies in the picture; empty when it is none of the picture's.
    QRect m_cropSource;
    bool m_isLoaded = false;
    // The wheel's turn over the crop view that has not yet made a zoom step.
    int m_wheelRemainder = 0;
    CropFollower *m_cropFollower = nullptr;
    FaceFramer *m_faceFramer = nullptr;
    // A reduced first picture waiting for its full load.
    std::unique_ptr<PendingFullPicture> m_fullPicture;
};
