#include "coverpickerpage.h"

#include <converlocalpagewidget.h>

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

CoverPickerPage::CoverPickerPage(QWidget *parent)
    : QWidget(parent)
    , m_startEmpty(new QCheckBox(tr("Start empty (the host calls setDefImage)")))
    , m_status(new QLabel)
    , m_picture(new QLabel)
    , m_save(new QPushButton(tr("Save as PNG…")))
{
    auto *layout = new QVBoxLayout(this);

    auto *intro = new QLabel(tr("Open the cover picker: pick a featured photo or upload and crop "
                                "a local picture. The demo closes its dialog when the picker "
                                "reports OK or Cancel."));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *buttons = new QHBoxLayout;
    const QString coverTitle = tr("Cover: featured photos and local upload");
    auto *cover = new QPushButton(coverTitle);
    connect(cover, &QPushButton::clicked, this,
            [this, coverTitle] { openPicker(true, coverTitle); });
    buttons->addWidget(cover);
    const QString avatarTitle = tr("Avatar: local upload only");
    auto *avatar = new QPushButton(avatarTitle);
    connect(avatar, &QPushButton::clicked, this,
            [this, avatarTitle] { openPicker(false, avatarTitle); });
    buttons->addWidget(avatar);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addWidget(m_startEmpty);

    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_status);
    // Shown at its own pixel size: the host gets exactly this picture.
    m_picture->setMinimumSize(320, 300);
    m_picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_picture);
    m_save->setEnabled(false);
    connect(m_save, &QPushButton::clicked, this, &CoverPickerPage::savePicture);
    layout->addWidget(m_save, 0, Qt::AlignLeft);
    layout->addStretch(1);
}

CoverPickerPage::~CoverPickerPage() = default;

void CoverPickerPage::openPicker(bool isCover, const QString &title)
{
    QDialog dialog(this);
    dialog.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *picker = new ConverLocalPageWidget(isCover);
    layout->addWidget(picker);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (m_startEmpty->isChecked())
        picker->setDefImage();
    // The picker only reports; closing is the host's job.
    connect(picker, &ConverLocalPageWidget::clickBtnOk, &dialog, &QDialog::accept);
    connect(picker, &ConverLocalPageWidget::clickBtnCancel, &dialog, &QDialog::reject);

    if (dialog.exec() != QDialog::Accepted) {
        m_status->setText(tr("%1: cancelled.").arg(title));
        return;
    }
    // What a host does after OK: a featured pick comes with its address, anything else is the
    // finished picture.
    QPixmap picture;
    QUrl address;
    if (picker->getPixmapAndUrl(picture, address))
        showResult(title, picture, address.toString());
    else
        showResult(title, picker->getPixmap(), QString());
}

void CoverPickerPage::showResult(const QString &title, const QPixmap &picture,
                                 const QString &address)
{
    m_received = picture;
    m_save->setEnabled(!picture.isNull());
    if (picture.isNull()) {
        m_picture->clear();
        m_status->setText(tr("%1: OK pressed, but there is no picture.").arg(title));
        return;
    }
    QString text =
        tr("%1: received a %2 × %3 picture.").arg(title).arg(picture.width()).arg(picture.height());
    if (!address.isEmpty())
        text += QLatin1Char(' ') + tr("Picked among the featured photos: %1").arg(address);
    m_status->setText(text);
    // A featured pick arrives at its own size; the page shows at most a cover's worth of it.
    m_picture->setPixmap(
        picture.width() > 320 || picture.height() > 300
            ? picture.scaled(320, 300, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : picture);
}

void CoverPickerPage::savePicture()
{
    if (m_received.isNull())
        return;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QString path = QFileDialog::getSaveFileName(
        this, tr("Save the picture"), QDir(pictures).filePath(QStringLiteral("cover.png")),
        tr("PNG pictures (*.png)"));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        path += QLatin1String(".png");
    if (m_received.save(path, "PNG"))
        m_status->setText(tr("Saved to %1.").arg(QDir::toNativeSeparators(path)));
    else
        m_status->setText(tr("Could not save to %1.").arg(QDir::toNativeSeparators(path)));
}
