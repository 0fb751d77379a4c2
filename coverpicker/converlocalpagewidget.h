#pragma once

#include "avatarkit_export.h"

#include <QPixmap>
#include <QUrl>
#include <QWidget>

class IconGroupWidget;
class ImagePreviewLabel;
class LocalPageWidget;
class QPushButton;
class SvgTransparencyWidget;
class ZibTabWidget;

/**
 * The cover picker: a fixed-size panel (688 × 556 logical pixels) in which the user picks a
 * cover among the host's featured photos or uploads and crops a local picture.
 *
 * Built with @c isCover true it has two tabs, featured photos (index 0) and local upload
 * (index 1), and crops square covers with rounded corners; with @c isCover false it has the
 * local upload tab only and crops circular avatars. The host puts the panel into a dialog of its
 * own and listens for clickBtnOk and clickBtnCancel; the panel never closes or resets itself.
 * After OK the host asks getPixmapAndUrl first and falls back to getPixmap.
 *
 * Texts: the host installs its translation catalogue into the application
 * (QCoreApplication::installTranslator) before it builds the panel, which reads its texts when
 * it is built or its local page changes state. The catalogue is looked up by identifier (qtTrId)
 * and words these: ID_CoverLocalPage_FeaturedPhotos, ID_CoverLocalPageWidget_LocalUpload,
 * ID_CoverLocalPageWidget_Preview, ID_Cannel_Cancel, ID_OK, ID_LocalPage_UploadPicture,
 * ID_Upload_Image, ID_UploadAgain, ID_LocalPageWidget_OnlySomeImageSupported, ID_OpenImage,
 * ID_OpenImage_FilterJpgGifPng (the file dialog's filter, offered as written, each pattern also
 * in capitals) and ID_InvalidImage. The panel's few other texts (the zoom controls' names and
 * tooltips, the blur warning) come with the module, in English and German: the host calls
 * QLocale::setDefault with its catalogue's language before it builds the panel, and gets English
 * for a language the module does not have. Where the host's catalogue words one of those
 * identifiers too, its words are shown.
 */
class AVATARKIT_EXPORT ConverLocalPageWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ConverLocalPageWidget(bool isCover = true, QWidget *parent = nullptr);
    ~ConverLocalPageWidget() override;

    /** The featured-photos grid; null when the panel was built with @c isCover false. */
    IconGroupWidget *getIconGroupWidget();
    /** Shows @p pixmap in the preview as it is: neither cropped nor shaped. */
    void setPreviewPixmap(const QPixmap &pixmap);
    /**
     * Puts @p pixmap into the local page as if the user had opened it there: fitted to the crop
     * window, the result source becomes the local page and OK is enabled. The tab does not
     * change.
     */
    void setLocalPixmal(const QPixmap &pixmap);
    /**
     * With @p on true, each picture that enters the local page's crop view (from the file
     * dialog or setLocalPixmal) is fitted as before and then, if a face is found in it before
     * the user touches the view, zoomed and scrolled to show the face as a head-and-shoulders
     * portrait; the crop and the preview follow. Faces are looked for off the GUI thread. Off
     * at first; in a build without a face detector it does nothing but say so once in the log.
     */
    void setFaceAwareFirstCrop(bool on);
    /**
     * While the local page supplies the result: its crop, in picture pixels, stretched to
     * 300 × 300 pixels over white. A null pixmap while the result is a featured pick, before any
     * choice, or while the local page is empty.
     */
    QPixmap getPixmap() const;
    /**
     * While the result is a featured pick: writes the picture as the grid delivered it (neither
     * cropped nor scaled) and its address, and returns true. Otherwise returns false and leaves
     * both arguments untouched.
     */
    bool getPixmapAndUrl(QPixmap &pixmap, QUrl &url);
    /** Empties the local page and shows its placeholder preview; disables OK until a choice. */
    void setDefImage();

signals:
    /** The user pressed OK; nothing else has happened. */
    void clickBtnOk();
    /** The user pressed Cancel; nothing else has happened. */
    void clickBtnCancel();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void onCurrentTabSelectedChanged(int index);
    void onCurrentSelectedImageChanged(const QPixmap &displayPixmap, const QUrl &selectUrl);
    void onPackagesLoadedFinished();

private:
    friend class LocalPageWidget;

    enum Source { NoSource = 0, FeaturedSource = 1, LocalSource = 2 };

    QWidget *createLeftWidget();
    QWidget *createTopWidget();
    QWidget *createBottomButtonWidget();
    QWidget *createPreviewWidget();
    SvgTransparencyWidget *createShadowWidget();
    void adjustShadowWidgetSize();

    IconGroupWidget *m_iconGroupWidget = nullptr;
    ZibTabWidget *m_tabWidget = nullptr;
    LocalPageWidget *m_localPageWidget = nullptr;
    ImagePreviewLabel *m_previewLabel = nullptr;
    SvgTransparencyWidget *m_shadowWidget = nullptr;
    QPushButton *m_okButton = nullptr;
    QPixmap m_pixmap;
    QUrl m_url;
    bool m_isCover;
    int m_source = NoSource;
};
