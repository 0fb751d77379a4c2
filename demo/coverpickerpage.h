#pragma once

#include <QPixmap>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

/**
 * The demo's cover picker page: opens the cover picker in a dialog of the demo's own in either
 * configuration (featured photos and local upload, or local upload only), optionally starting
 * from the picker's empty state, and shows what the host received after OK (the picture, its
 * size and, for a featured pick, its address), which it can save as PNG.
 */
class CoverPickerPage : public QWidget
{
    Q_OBJECT

public:
    explicit CoverPickerPage(QWidget *parent = nullptr);
    ~CoverPickerPage() override;

private:
    void openPicker(bool isCover, const QString &title);
    void showResult(const QString &title, const QPixmap &picture, const QString &address);
    void savePicture();

    QCheckBox *m_startEmpty = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_picture = nullptr;
    QPushButton *m_save = nullptr;
    QPixmap m_received;
};
