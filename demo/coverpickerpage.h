#pragma once

#include <QWidget>

class QCheckBox;
class ReceivedPicture;

/**
 * The demo's cover picker page: opens the cover picker in a dialog of the demo's own in either
 * configuration (featured photos and local upload, or local upload only), optionally starting
 * from the picker's empty state, and shows what the host received after OK (the picture, its
 * size and, for a featured pick, its address), which it can save as PNG or make the user's
 * avatar.
 */
class CoverPickerPage : public QWidget
{
    Q_OBJECT

public:
    /** Every picker opened frames faces in its first crop when @p faceAwareFirstCrop is true. */
    explicit CoverPickerPage(bool faceAwareFirstCrop = true, QWidget *parent = nullptr);
    ~CoverPickerPage() override;

private:
    void openPicker(bool isCover, const QString &title);

    QCheckBox *m_startEmpty = nullptr;
    ReceivedPicture *m_received = nullptr;
    bool m_faceAwareFirstCrop;
};
