#include "icongroupwidget.h"

#include "coverpackageloader.h"

#include <globalstyle.h>
#include <zibutils.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kThumbnailDecodeSide = 160; // logical pixels a thumbnail is decoded to cover
constexpr int kMinCellWidth = 130;        // two columns in the avatar maker, four in the picker
constexpr int kCellGap = 12;
constexpr int kGridRightPadding = 8;   // keeps the pictures clear of the scroll bar
constexpr int kGridBottomPadding = 12; // the cover picker fades the grid's last rows
constexpr int kCellRadius = 4;
constexpr double kWidestCell = 16.0 / 9.0;
constexpr int kChipHeight = 26;
constexpr int kChipPadding = 12;
constexpr int kChipGap = 8;
constexpr int kMaxChipText = 160;
const QColor kAccent(0x00, 0x92, 0x65);
const QColor kTrack(0xE5, 0xE5, 0xE5);
const QColor kHint(0x99, 0x99, 0x99);

QString g_packageDirectory;

QString installedCovers()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/avatarkit/covers"));
}

bool holdsPackages(const QString &directory)
{
    return !QDir(directory).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
}

// The busy state while packages load, and the message when there is nothing to show.
class StatusView : public QWidget
{
public:
    StatusView()
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 12) % 360;
            update();
        });
        GlobalStyle::getInstance()->applyCurrentFontSize(this, 12, QFont::Normal);
    }

    void setBusy(const QString &text)
    {
        m_text = text;
        m_busy = true;
        m_timer.start();
        update();
    }

    void setMessage(const QString &text)
    {
        m_text = text;
        m_busy = false;
        m_timer.stop();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int side = 26;
        const int textHeight = fontMetrics().height();
        const int blockHeight = m_busy ? side + 12 + textHeight : textHeight;
        int top = (height() - blockHeight) / 2;
        if (m_busy) {
            const QRectF ring(width() / 2.0 - side / 2.0, top, side, side);
            painter.setPen(QPen(kTrack, 3));
            painter.drawEllipse(ring.adjusted(1.5, 1.5, -1.5, -1.5));
            painter.setPen(QPen(kAccent, 3, Qt::SolidLine, Qt::RoundCap));
            painter.drawArc(ring.adjusted(1.5, 1.5, -1.5, -1.5), -m_angle * 16, 100 * 16);
            top += side + 12;
        }
        painter.setPen(kHint);
        painter.drawText(QRect(0, top, width(), textHeight), Qt::AlignCenter, m_text);
    }

private:
    QTimer m_timer;
    QString m_text;
    int m_angle = 0;
    bool m_busy = false;
};

// One picture of the grid: the thumbnail filling a rounded cell, a green frame and check mark
// when selected.
class CoverThumbnail : public QAbstractButton
{
public:
    CoverThumbnail(const QImage &image, QWidget *parent)
        : QAbstractButton(parent)
        , m_pixmap(QPixmap::fromImage(image))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
    }

    void setSelected(bool selected)
    {
        if (m_selected != selected) {
            m_selected = selected;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QRectF cell = QRectF(rect());
        QPainterPath shape;
        shape.addRoundedRect(cell, kCellRadius, kCellRadius);
        painter.setClipPath(shape);

        // Fill the cell, cutting the picture's overhang equally on both sides.
        const QSizeF picture = m_pixmap.size();
        const double scale =
            std::max(cell.width() / picture.width(), cell.height() / picture.height());
        const QSizeF shown(cell.width() / scale, cell.height() / scale);
        const QRectF source(
            QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2),
            shown);
        painter.drawPixmap(cell, m_pixmap, source);

        const bool hovered = underMouse() || hasFocus();
        if (hovered && !m_selected)
            painter.fillRect(cell, QColor(0, 0, 0, 24));
        painter.setClipping(false);

        if (m_selected) {
            painter.setPen(QPen(kAccent, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(cell.adjusted(1, 1, -1, -1), kCellRadius - 1, kCellRadius - 1);
            const QRectF badge(cell.right() - 22, cell.top() + 6, 16, 16);
            painter.setPen(Qt::NoPen);
            painter.setBrush(kAccent);
            painter.drawEllipse(badge);
            painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF tick[] = {badge.topLeft() + QPointF(4.2, 8.2),
                                    badge.topLeft() + QPointF(7.0, 11.0),
                                    badge.topLeft() + QPointF(11.8, 5.6)};
            painter.drawPolyline(tick, 3);
        } else {
            painter.setPen(QPen(QColor(0, 0, 0, hovered ? 48 : 28), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), kCellRadius, kCellRadius);
        }
    }

    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            update();
        return QAbstractButton::event(event);
    }

private:
    QPixmap m_pixmap;
    bool m_selected = false;
};

// A package name in the strip above the grid: a pill, green while its package shows.
class PackageChip : public QAbstractButton
{
public:
    PackageChip(const QString &name, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(name);
        setCheckable(true);
        setAutoExclusive(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        GlobalStyle::getInstance()->applyCurrentFontSize(this, 12, QFont::Normal);
        setToolTip(name);
    }

    QSize sizeHint() const override
    {
        const int textWidth = fontMetrics().horizontalAdvance(text()) + 2;
        return QSize(std::min(textWidth, kMaxChipText) + 2 * kChipPadding, kChipHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = QColor(0xF2, 0xF3, 0xF5);
        QColor ink = QColor(0x66, 0x66, 0x66);
        if (isChecked()) {
            fill = kAccent;
            ink = Qt::white;
        } else if (underMouse() || hasFocus()) {
            fill = QColor(0xE8, 0xE9, 0xEC);
            ink = QColor(0x33, 0x33, 0x33);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(ink);
        const QRect textRect = rect().adjusted(kChipPadding, 0, -kChipPadding, 0);
        painter.drawText(textRect, Qt::AlignCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    }

    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            update();
        return QAbstractButton::event(event);
    }
};

// The package names, wrapped onto as many rows as the width needs; hidden for one package.
class PackageStrip : public QWidget
{
public:
    PackageStrip()
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setChips(const QVector<PackageChip *> &chips)
    {
        m_chips = chips;
        updateGeometry();
        place(width());
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return QSize(kMinCellWidth, heightForWidth(290)); }

protected:
    void resizeEvent(QResizeEvent *) override { place(width()); }

private:
    int place(int width, bool move = true) const
    {
        int x = 0;
        int y = 0;
        for (PackageChip *chip : m_chips) {
            const QSize size(std::min(chip->sizeHint().width(), std::max(1, width)), kChipHeight);
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += kChipHeight + kChipGap;
            }
            if (move)
                chip->setGeometry(QRect(QPoint(x, y), size));
            x += size.width() + kChipGap;
        }
        return m_chips.isEmpty() ? 0 : y + kChipHeight;
    }

    QVector<PackageChip *> m_chips;
};

// Places the thumbnails in as many columns as the width allows, each cell of the package's
// picture shape (between square and 16:9).
class CoverGrid : public QWidget
{
public:
    void setCells(const QVector<CoverThumbnail *> &cells, double aspect)
    {
        m_cells = cells;
        m_aspect = aspect;
        relayout(width());
    }

    void relayout(int width)
    {
        const int inner = std::max(1, width - kGridRightPadding);
        const int columns = std::max(1, (inner + kCellGap) / (kMinCellWidth + kCellGap));
        const int cellWidth = std::max(1, (inner - kCellGap * (columns - 1)) / columns);
        const int cellHeight = std::max(1, int(std::lround(cellWidth / m_aspect)));
        for (int i = 0; i < m_cells.size(); ++i) {
            const int row = i / columns;
            const int column = i % columns;
            m_cells[i]->setGeometry(column * (cellWidth + kCellGap), row * (cellHeight + kCellGap),
                                    cellWidth, cellHeight);
        }
        const int rows = (m_cells.size() + columns - 1) / columns;
        const int height = rows > 0 ? rows * cellHeight + (rows - 1) * kCellGap : 0;
        resize(width, height + kGridBottomPadding);
    }

private:
    QVector<CoverThumbnail *> m_cells;
    double m_aspect = 1.0;
};

// Keeps the grid as wide as the visible area, so that it only ever scrolls vertically.
class GridScrollArea : public QScrollArea
{
public:
    explicit GridScrollArea(CoverGrid *grid)
        : m_grid(grid)
    {
        setWidget(grid);
        setWidgetResizable(false);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        viewport()->setAutoFillBackground(false);
        grid->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral(
            "QScrollArea { background: transparent; }"
            "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
            "QScrollBar::handle:vertical { background: #D8D8D8; border-radius: 3px;"
            " min-height: 32px; }"
            "QScrollBar::handle:vertical:hover { background: #BBBBBB; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
            " { background: transparent; }"));
    }

protected:
    // The viewport also narrows when the scroll bar appears, without a resize of the area.
    bool viewportEvent(QEvent *event) override
    {
        if (event->type() == QEvent::Resize && viewport()->width() != m_grid->width())
            m_grid->relayout(viewport()->width());
        return QScrollArea::viewportEvent(event);
    }

private:
    CoverGrid *m_grid;
};

} // namespace

struct IconGroupWidget::Private
{
    QVector<CoverPackage> packages;
    QFutureWatcher<QVector<CoverPackage>> watcher;
    // Shared with the worker, which outlives the widget when the widget goes first.
    QSharedPointer<std::atomic_bool> cancelled = QSharedPointer<std::atomic_bool>::create(false);
    bool loaded = false;
    int currentPackage = -1;
    int selectedPackage = -1;
    int selectedImage = -1;
    int pendingPackage = -1;
    int pendingImage = -1;
    bool hasPending = false;

    PackageStrip *packageStrip = nullptr;
    QVector<PackageChip *> chips;
    QStackedWidget *pages = nullptr;
    StatusView *status = nullptr;
    CoverGrid *grid = nullptr;
    GridScrollArea *scrollArea = nullptr;
    QVector<CoverThumbnail *> thumbnails;
};

IconGroupWidget::IconGroupWidget(QWidget *parent)
    : QWidget(parent)
    , m_d(new Private)
{
    m_d->packageStrip = new PackageStrip;
    m_d->packageStrip->hide();

    m_d->status = new StatusView;
    m_d->grid = new CoverGrid;
    m_d->scrollArea = new GridScrollArea(m_d->grid);
    m_d->pages = new QStackedWidget;
    m_d->pages->addWidget(m_d->status);
    m_d->pages->addWidget(m_d->scrollArea);
    m_d->status->setBusy(tr("Loading covers…"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(m_d->packageStrip);
    layout->addWidget(m_d->pages, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    connect(&m_d->watcher, &QFutureWatcher<QVector<CoverPackage>>::finished, this,
            &IconGroupWidget::onLoadingFinished);

    // Decode thumbnails at the densest screen's pixel size; QImage only off the GUI thread.
    const double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const int side = int(std::ceil(kThumbnailDecodeSide * ratio));
    m_d->watcher.setFuture(QtConcurrent::run(
        [directory = packageDirectory(), size = QSize(side, side), cancelled = m_d->cancelled] {
            return CoverPackageLoader::load(directory, size, *cancelled);
        }));
}

IconGroupWidget::~IconGroupWidget()
{
    // The worker may still run; it stops at its next picture and its result is dropped with
    // the watcher, which is gone before any finished signal could reach this object.
    m_d->cancelled->store(true);
    m_d->watcher.disconnect(this);
    // The children outlive m_d by a little while the base class deletes them.
    for (PackageChip *chip : qAsConst(m_d->chips))
        chip->disconnect(this);
}

void IconGroupWidget::setPackageDirectory(const QString &path)
{
    g_packageDirectory = path;
}

QString IconGroupWidget::packageDirectory()
{
    if (!g_packageDirectory.isEmpty())
        return g_packageDirectory;
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString userCovers = QDir(appData).filePath(QStringLiteral("covers"));
    if (!appData.isEmpty() && holdsPackages(userCovers))
        return userCovers;
    return installedCovers();
}

QSize IconGroupWidget::sizeHint() const
{
    return QSize(290, 320);
}

bool IconGroupWidget::isEmpty() const
{
    return m_d->loaded && m_d->packages.isEmpty();
}

bool IconGroupWidget::isLoaded() const
{
    return m_d->loaded;
}

QString IconGroupWidget::getCurrentName() const
{
    if (m_d->currentPackage < 0 || m_d->currentPackage >= m_d->packages.size())
        return QString();
    return m_d->packages.at(m_d->currentPackage).name;
}

void IconGroupWidget::getCurrentSelected(int &packageIndex, int &imageIndex) const
{
    packageIndex = m_d->currentPackage;
    imageIndex = m_d->selectedPackage == m_d->currentPackage && m_d->currentPackage >= 0
                     ? m_d->selectedImage
                     : -1;
}

void IconGroupWidget::setCurrentSelected(int packageIndex, int imageIndex)
{
    if (!m_d->loaded) {
        // Applied once the packages are there.
        m_d->pendingPackage = packageIndex;
        m_d->pendingImage = imageIndex;
        m_d->hasPending = true;
        return;
    }
    if (packageIndex < 0 || packageIndex >= m_d->packages.size())
        return;
    showPackage(packageIndex);
    const int count = m_d->packages.at(packageIndex).entries.size();
    if (imageIndex >= 0 && imageIndex < count) {
        m_d->selectedPackage = packageIndex;
        m_d->selectedImage = imageIndex;
    } else {
        m_d->selectedPackage = -1;
        m_d->selectedImage = -1;
    }
    updateSelectionMarks();
}

void IconGroupWidget::onLoadingFinished()
{
    m_d->packages = m_d->watcher.result();
    m_d->loaded = true;

    if (m_d->packages.isEmpty()) {
        m_d->status->setMessage(tr("No covers available"));
    } else {
        for (int i = 0; i < m_d->packages.size(); ++i) {
            auto *chip = new PackageChip(m_d->packages.at(i).name, m_d->packageStrip);
            chip->setObjectName(QStringLiteral("package_%1").arg(i));
            connect(chip, &QAbstractButton::clicked, this, [this, i] { showPackage(i); });
            m_d->chips.append(chip);
        }
        m_d->packageStrip->setChips(m_d->chips);
        m_d->packageStrip->setVisible(m_d->packages.size() > 1);
        m_d->pages->setCurrentWidget(m_d->scrollArea);
        showPackage(0);
    }
    if (m_d->hasPending) {
        m_d->hasPending = false;
        setCurrentSelected(m_d->pendingPackage, m_d->pendingImage);
    }
    emit packagesLoadedFinished();
}

void IconGroupWidget::showPackage(int index)
{
    if (index < 0 || index >= m_d->packages.size() || index == m_d->currentPackage)
        return;
    m_d->currentPackage = index;
    m_d->chips.at(index)->setChecked(true);

    qDeleteAll(m_d->thumbnails);
    m_d->thumbnails.clear();
    const CoverPackage &package = m_d->packages.at(index);
    for (int i = 0; i < package.entries.size(); ++i) {
        auto *thumbnail = new CoverThumbnail(package.entries.at(i).thumbnail, m_d->grid);
        thumbnail->setObjectName(QStringLiteral("cover_%1").arg(i));
        thumbnail->setToolTip(QFileInfo(package.entries.at(i).path).completeBaseName());
        connect(thumbnail, &QAbstractButton::clicked, this, [this, i] { pickPicture(i); });
        thumbnail->show();
        m_d->thumbnails.append(thumbnail);
    }
    const QSize first = package.entries.first().thumbnail.size();
    const double aspect =
        std::clamp(double(first.width()) / std::max(1, first.height()), 1.0, kWidestCell);
    m_d->grid->setCells(m_d->thumbnails, aspect);
    m_d->grid->relayout(m_d->scrollArea->viewport()->width());
    m_d->scrollArea->verticalScrollBar()->setValue(0);
    updateSelectionMarks();
}

void IconGroupWidget::pickPicture(int index)
{
    const CoverPackage &package = m_d->packages.at(m_d->currentPackage);
    const QString path = package.entries.at(index).path;
    // The thumbnail was readable; the file may still have gone since, and then nothing changes.
    const QPixmap pixmap = ZibUtils::loadFromPath(path);
    if (pixmap.isNull())
        return;
    m_d->selectedPackage = m_d->currentPackage;
    m_d->selectedImage = index;
    updateSelectionMarks();
    emit currentSelectedImageChanged(pixmap, QUrl::fromLocalFile(path));
}

void IconGroupWidget::updateSelectionMarks()
{
    for (int i = 0; i < m_d->thumbnails.size(); ++i) {
        m_d->thumbnails[i]->setSelected(m_d->selectedPackage == m_d->currentPackage &&
                                        m_d->selectedImage == i);
    }
}
