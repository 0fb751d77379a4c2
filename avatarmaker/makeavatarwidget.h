#pragma once

#include "avatarkit_export.h"
#include "avatartype.h"

#include <zibcamera.h>

#include <QPixmap>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>

class CropFollower;
class CustomGraphicsPixmapItem;
class FaceFramer;
class PendingFullPicture;
class PictureOffer;
class QLabel;

namespace Ui {
class Widget;
}

/**
 * The avatar maker: a fixed-size panel (566 × 509 logical pixels) in which the user makes an
 * avatar or a cover picture from a local picture, a camera snapshot or, for square covers, a
 * picture of the cover library.
 *
 * The host puts the panel into a dialog of its own and listens for clickBtnOk and
 * clickBtnCancel. The panel never closes, hides or resets itself: OK and Cancel only emit, and
 * the host closes its dialog and destroys the panel when it wants. The camera runs only while the
 * live camera image is shown, and stops at the latest when the panel is destroyed.
 *
 * Texts: the host installs its translation catalogue into the application
 * (QCoreApplication::installTranslator) before it builds the panel, which reads its texts when it
 * is built or when they first show. The catalogue is looked up by identifier (qtTrId) and words
 * these: ID_MakeAvatar_Local, ID_Camera_Selfie, ID_MakeAvatar_ChooseLocalOrCameraTake,
 * ID_MakeAvatar_CameraOpenFailed, ID_MakeAvatar_CheckYouDevic, ID_MakeAvatar_AvatarPreview,
 * ID_MakeAvatar_OnlySupport, ID_MakeAvatar_Carema, ID_MakeAvatar_Take, ID_back, ID_ok, ID_cancel,
 * ID_CoverLocalPage_FeaturedPhotos, ID_OpenImage, ID_OpenImage_FilterJpgGifPng (the file dialog's
 * filter, offered as written, each pattern also in capitals), ID_InvalidImage and
 * ID_NoCoverLibrary. The panel's few other texts (the zoom controls' names and tooltips, the take
 * button's captions in the crop steps, the camera search, the blur warning) come with the module,
 * in English and German: the host calls QLocale::setDefault with its catalogue's language before it
 * builds the panel, and gets English for a language the module does not have. Where the host's
 * catalogue words one of those identifiers too, its words are shown. The form's own captions (the
 * cover start page's buttons, the 16:9 preview's caption) are English source texts under the
 * context "Widget", for a catalogue that translates source texts.
 */
class AVATARKIT_EXPORT MakeAvatarWidget : public QWidget
{
    Q_OBJECT

public:
    /** The panel's screens; the values are stable. */
    enum Step {
        ChooseSource = 0,      ///< start page of avatars: local picture or camera
        CameraError = 1,       ///< no camera can be used
        CameraLive = 2,        ///< the live camera image and the camera chooser
        CameraCrop = 3,        ///< cropping the camera snapshot
        LocalCrop = 4,         ///< cropping a local picture
        CoverChooseSource = 6, ///< start page of square covers: local, camera or cover library
        CoverLibrary = 7,      ///< the host's cover library
        WideCoverCrop = 8,     ///< cropping a 16:9 cover in a 298 × 169 view
    };

    /** Builds the panel and shows the first step of @p type. The camera is not started. */
    explicit MakeAvatarWidget(QWidget *parent = nullptr, AvatarType type = SquareAvatar);
    /** Stops the camera if it runs. */
    ~MakeAvatarWidget() override;

    /**
     * The finished picture: the crop result stretched to 300 × 300 pixels over white in the crop
     * steps of avatars and square covers, to 320 × 180 in the 16:9 cover crop once the default
     * cover was replaced; a null pixmap in every other step or while there is no crop result.
     */
    QPixmap getPixmap() const;
    /**
     * In the cover library step: writes the picked picture, unscaled and uncropped, and its
     * address, and returns true (a null picture before the first pick). In any other step
     * returns false and leaves both arguments untouched.
     */
    bool getPixmapAndUrl(QPixmap &pixmap, QUrl &url);
    /**
     * For a 16:9 cover panel only: makes @p pixmap the picture of the cover crop, fitted to the
     * crop window, in place of the default cover. The step does not change. Other panels ignore
     * it.
     */
    void setCover(const QPixmap &pixmap);
    /**
     * With @p on true, each local picture, camera snapshot or cover handed in by setCover that
     * enters the crop view is fitted as before and then, if a face is found in it before the
     * user touches the view, zoomed and scrolled to show the face as a head-and-shoulders
     * portrait; the crop and the previews follow. Faces are looked for off the GUI thread.
     * Off at first; in a build without a face detector it does nothing but say so once in the
     * log.
     */
    void setFaceAwareFirstCrop(bool on);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    /** The user pressed OK; nothing else has happened. */
    void clickBtnOk();
    /** The user pressed Cancel; nothing else has happened. */
    void clickBtnCancel();

private slots:
    void on_pushButton_back_clicked();
    void on_pushButton_local_clicked();
    void on_pushButton_camera_clicked();
    void on_pushButton_CoverLibrary_clicked();
    void on_pushButton_take_clicked();
    void on_horizontalSlider_valueChanged(int value);
    void on_pushButton_zoomin_clicked();
    void on_pushButton_zoomout_clicked();
    void onCameraImage(const QImage &image);
    void on_pushButton_retake_clicked();
    void onCurrentIndexChanged(int index);
    void onCameraListChanged();
    void updateCurrentDevice();
    void onCurrentSelectedImageChanged(const QPixmap &displayPixmap, const QUrl &selectUrl);
    void on_pushButton_error_clicked();

private:
    void gotoStep(Step step);
    void reset();
    void initDisplay();

    void showLocalPicture(const QPixmap &picture, bool whole = true);
    void leaveDefaultCover();
    QSize fittedNeed() const;
    void initFullPicture();
    bool awaitFullPicture();

    void initPictureDrops();
    bool takesLocalPictures() const;
    bool filterPictureDrop(QEvent *event);
    bool filterPaste(QEvent *event);
    void pastePicture();
    void takePictureOffer(const PictureOffer &offer);

    void initGraphicsView();
    void setPixmap(const QPixmap &pixmap);
    void adjustGraphicsView();
    QSizeF cropWindow() const;
    void frameFaces();
    void fitAgain();
    void turnPicture(int quarters);
    bool isTurnable() const;
    void updatePreview();
    QPixmap GenerateAvatarPreviewImage(const QPixmap &source, QSize size, double ratio);
    void showPreviews();
    void showSquarePreviews(const QPixmap &source, const QRect &sourceRect);
    QPixmap shownFrame() const;
    void showSnapshot();
    void clearPicture();
    bool isCropStep() const;
    void refreshChangedCrop();
    QPixmap currentCrop() const;
    QPixmap finishedPicture(const QSize &outputSize) const;

    void initVideoStream();
    void initCameraErrorIcon();
    void placeCameraErrorIcon();
    void showCameraSearch(bool searching);
    void endCameraSearch();
    void openCamera();
    void closeCamera();
    void disconnectCamera();
    void updateCameraList();

    Ui::Widget *ui = nullptr;
    QLabel *m_errorIconLabel = nullptr;
    CustomGraphicsPixmapItem *m_pixmapItem = nullptr;
    AvatarType m_avatarType;
    double m_scale = 1.0;
    double m_minScale = 1.0;
    Step m_step = ChooseSource;
    QPixmap m_cropPixmap;
    // The last frame of the live image; taking the snapshot hands it to the crop view.
    QPixmap m_liveFrame;
    QUrl m_selectUrl;
    bool m_isDefaultCover = true;
    bool m_cameraOpened = false;
    bool m_cameraSearching = false;
    bool m_dragOffersPicture = false;
    // The wheel's turn over the crop view that has not yet made a zoom step.
    int m_wheelRemainder = 0;
    ZibCamera m_camera;
    QString m_cameraTakeText;
    QString m_localTakeText;
    QString m_coverTakeText;
    CropFollower *m_cropFollower = nullptr;
    FaceFramer *m_faceFramer = nullptr;

    // A reduced first picture in the crop view waiting for its full load; while it waits,
    // zooms, OK and the host's reading of the result wait for that load.
    std::unique_ptr<PendingFullPicture> m_fullPicture;
};
