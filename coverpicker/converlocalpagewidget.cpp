#include "converlocalpagewidget.h"

#include "finishedpicture.h"
#include "imagepreviewlabel.h"
#include "localpagewidget.h"
#include "svgtransparencywidget.h"

#include <globalstyle.h>
#include <icongroupwidget.h>
#include <zibtabwidget.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr QSize kPanelSize(688, 556);
constexpr QSize kButtonSize(86, 32);
constexpr QSize kPreviewSize(80, 80);
constexpr int kTabFontSize = 14;
constexpr int kButtonFontSize = 14;
// The fade covers the grid's last rows of pixels.
constexpr int kShadowHeight = 7;
constexpr int kFeaturedTab = 0;
constexpr int kBorderWidth = 1;
// Holds for the cover panel only; the avatar panel's single local tab has index 0, so tests
// against this value also check m_isCover.
constexpr int kLocalTabWithFeatured = 1;

const char *const kShadowSvg = ":/images/LocalPageMask.svg";

} // namespace

ConverLocalPageWidget::ConverLocalPageWidget(bool isCover, QWidget *parent)
    : QWidget(parent)
    , m_isCover(isCover)
{
    setFixedSize(kPanelSize);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 14, 0, 12);
    layout->setSpacing(0);

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    // One pixel on the right keeps the panel's border: the local page paints its own white
    // background, which would cover the border up to the edge.
    contentLayout->setContentsMargins(24, 0, kBorderWidth, 0);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(createTopWidget());
    layout->addWidget(content);

    layout->addSpacing(17);
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setObjectName(QStringLiteral("IM_SpliteLine"));
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Painted by the theme's rule for its object name.
    line->setAttribute(Qt::WA_StyledBackground);
    layout->addWidget(line);
    layout->addSpacing(12);
    layout->addWidget(createBottomButtonWidget());

    // A direct child outside every layout, so that setGeometry alone decides its place. It stays
    // hidden until the panel is shown and the grid has a position to follow.
    m_shadowWidget = createShadowWidget();
    m_shadowWidget->hide();
}

ConverLocalPageWidget::~ConverLocalPageWidget() = default;

IconGroupWidget *ConverLocalPageWidget::getIconGroupWidget()
{
    return m_iconGroupWidget;
}

// Writes to the label alone: m_source and the OK button stay as they are, and the local page's
// next preview refresh replaces the picture.
void ConverLocalPageWidget::setPreviewPixmap(const QPixmap &pixmap)
{
    m_previewLabel->setPixmap(pixmap);
}

// A null pixmap is ignored by loadPixmap, so the picture, source and OK state already there stay.
void ConverLocalPageWidget::setLocalPixmal(const QPixmap &pixmap)
{
    m_localPageWidget->loadPixmap(pixmap);
}

void ConverLocalPageWidget::setFaceAwareFirstCrop(bool on)
{
    m_localPageWidget->setFaceAwareFirstCrop(on);
}

// m_source says which page supplies the result; the local page sets it, and the OK button's
// state, itself.
QPixmap ConverLocalPageWidget::getPixmap() const
{
    if (m_source != LocalSource)
        return QPixmap();
    return m_localPageWidget->finishedPicture(FinishedPicture::squareSize());
}

bool ConverLocalPageWidget::getPixmapAndUrl(QPixmap &pixmap, QUrl &url)
{
    // m_pixmap and m_url can outlive their pick: after a local picture is loaded they still hold
    // the old one, and this test withholds it.
    if (m_source != FeaturedSource)
        return false;
    pixmap = m_pixmap;
    url = m_url;
    return true;
}

// Passing false makes resetPage replace the preview too and disable OK. That preview refresh also
// sets LocalSource, so an earlier featured pick is no longer handed out.
void ConverLocalPageWidget::setDefImage()
{
    m_localPageWidget->resetPage(false);
}

QWidget *ConverLocalPageWidget::createTopWidget()
{
    auto *top = new QWidget;
    auto *layout = new QHBoxLayout(top);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(createLeftWidget());
    QWidget *preview = createPreviewWidget();
    preview->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    layout->addWidget(preview);
    // Nothing shows the preview column again; its label is still kept up to date, and
    // setPreviewPixmap and getPixmap go on working through it.
    preview->hide();
    return top;
}

QWidget *ConverLocalPageWidget::createLeftWidget()
{
    m_tabWidget = new ZibTabWidget(nullptr);
    if (m_isCover) {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setSpacing(0);
        layout->setContentsMargins(8, 22, 0, 0);
        m_iconGroupWidget = new IconGroupWidget(nullptr);
        m_iconGroupWidget->setAccessibleName(qtTrId("ID_CoverLocalPage_FeaturedPhotos"));
        layout->addWidget(m_iconGroupWidget);
        connect(m_iconGroupWidget, &IconGroupWidget::currentSelectedImageChanged, this,
                &ConverLocalPageWidget::onCurrentSelectedImageChanged);
        connect(m_iconGroupWidget, &IconGroupWidget::packagesLoadedFinished, this,
                &ConverLocalPageWidget::onPackagesLoadedFinished);
        QString title = m_iconGroupWidget->getCurrentName();
        if (title.isEmpty())
            title = qtTrId("ID_CoverLocalPage_FeaturedPhotos");
        m_tabWidget->addTab(title, page, kTabFontSize);
    } else {
        // Queued: the tab's page is shown before the panel reacts to the change.
        connect(m_tabWidget, &ZibTabWidget::currentSelectedChanged, this,
                &ConverLocalPageWidget::onCurrentTabSelectedChanged, Qt::QueuedConnection);
    }

    m_localPageWidget = new LocalPageWidget(m_isCover);
    m_localPageWidget->setPreviewLabel(m_previewLabel);
    m_localPageWidget->setCoverPicker(this);
    m_tabWidget->addTab(qtTrId("ID_CoverLocalPageWidget_LocalUpload"), m_localPageWidget,
                        kTabFontSize);

    if (m_isCover) {
        connect(m_tabWidget, &ZibTabWidget::currentSelectedChanged, this,
                &ConverLocalPageWidget::onCurrentTabSelectedChanged, Qt::QueuedConnection);
    }
    return m_tabWidget;
}

QWidget *ConverLocalPageWidget::createPreviewWidget()
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(14);
    layout->setContentsMargins(20, 35, 0, 0);

    m_previewLabel = new ImagePreviewLabel;
    m_previewLabel->setFixedSize(kPreviewSize);
    layout->addWidget(m_previewLabel);
    m_localPageWidget->setPreviewLabel(m_previewLabel);

    auto *caption = new QLabel(qtTrId("ID_CoverLocalPageWidget_Preview"));
    layout->addWidget(caption, 0, Qt::AlignTop | Qt::AlignHCenter);
    caption->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    GlobalStyle::getInstance()->applyCurrentStyle(caption, QStringLiteral("QLabel_LaserInfo"),
                                                  false);
    layout->addStretch();
    return column;
}

QWidget *ConverLocalPageWidget::createBottomButtonWidget()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 24, 0);
    layout->setSpacing(10);
    layout->addStretch();

    auto *cancel = new QPushButton(qtTrId("ID_Cannel_Cancel"));
    GlobalStyle::getInstance()->applyCurrentFontSize(cancel, kButtonFontSize, QFont::Normal);
    cancel->setObjectName(QStringLiteral("IM_WhiteBgBlackText_Button"));
    cancel->setFixedSize(kButtonSize);
    // Return presses the focused button in a host's window too, not only in a dialog.
    cancel->setAutoDefault(true);
    connect(cancel, &QPushButton::clicked, this, &ConverLocalPageWidget::clickBtnCancel);
    layout->addWidget(cancel);

    m_okButton = new QPushButton(qtTrId("ID_OK"));
    GlobalStyle::getInstance()->applyCurrentFontSize(m_okButton, kButtonFontSize, QFont::Normal);
    m_okButton->setObjectName(QStringLiteral("IM_GreenBgWhiteText_Button"));
    m_okButton->setFixedSize(kButtonSize);
    m_okButton->setAutoDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, [this] {
        // The finished picture is made from the full one, never from a reduced first copy.
        if (m_localPageWidget->awaitFullPicture())
            emit clickBtnOk();
    });
    layout->addWidget(m_okButton);
    return row;
}

SvgTransparencyWidget *ConverLocalPageWidget::createShadowWidget()
{
    auto *shadow = new SvgTransparencyWidget(this);
    shadow->setObjectName(QStringLiteral("featuredShadow"));
    shadow->setSvgPath(QString::fromLatin1(kShadowSvg));
    return shadow;
}

void ConverLocalPageWidget::adjustShadowWidgetSize()
{
    if (m_isCover && m_tabWidget->getCurrentSelected() != kLocalTabWithFeatured) {
        if (!m_iconGroupWidget)
            return;
        const QRect grid = m_iconGroupWidget->rect();
        // The grid sits several parents down, in a tab page, so its corners go through global
        // coordinates to become positions in this panel.
        const QPoint bottomLeft = mapFromGlobal(m_iconGroupWidget->mapToGlobal(grid.bottomLeft()));
        const QPoint bottomRight =
            mapFromGlobal(m_iconGroupWidget->mapToGlobal(grid.bottomRight()));
        // QRect includes both corner points, hence the minus one: with the grid's last row at y =
        // 400 the strip runs from 394 to 400, which is 7 rows.
        m_shadowWidget->setGeometry(
            QRect(QPoint(bottomLeft.x(), bottomLeft.y() - (kShadowHeight - 1)), bottomRight));
        m_shadowWidget->show();
        m_shadowWidget->raise();
    } else if (m_shadowWidget && !m_shadowWidget->isHidden()) {
        m_shadowWidget->hide();
    }
}

void ConverLocalPageWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    GlobalStyle::getInstance()->applyWidgetPainter(&painter, this);
}

void ConverLocalPageWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    adjustShadowWidgetSize();
}

void ConverLocalPageWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // In a host dialog Return answers OK. Only a button already inside the dialog can claim
    // that, and it must do so before the dialog picks the first push button it finds, which
    // would be the local page's upload button.
    m_okButton->setDefault(true);
    adjustShadowWidgetSize();
}

void ConverLocalPageWidget::onCurrentTabSelectedChanged(int index)
{
    if (m_isCover) {
        if (index != kLocalTabWithFeatured) {
            // The package index survives either way: with package 2 and picture 5 selected, a
            // loaded local picture turns the call into (2, -1), an empty local page into (2, 5).
            int package = -1;
            int picture = -1;
            m_iconGroupWidget->getCurrentSelected(package, picture);
            // A local picture is the result: the grid keeps its package but marks no pick.
            if (!m_localPageWidget->getPixmap().isNull())
                m_iconGroupWidget->setCurrentSelected(package, -1);
            else
                m_iconGroupWidget->setCurrentSelected(package, picture);
        } else if (m_source != LocalSource) {
            // Reached after a featured pick or before any choice: the page returns to its
            // invitation. Passing true leaves the preview, m_source and the OK button untouched,
            // so opening the tab does not discard the featured pick.
            m_localPageWidget->resetPage(true);
        }
    }
    adjustShadowWidgetSize();
}

void ConverLocalPageWidget::onCurrentSelectedImageChanged(const QPixmap &displayPixmap,
                                                          const QUrl &selectUrl)
{
    m_pixmap = displayPixmap;
    m_url = selectUrl;
    // The preview shows the pick in this panel's shape (this marks the local page as the
    // source on the way).
    m_localPageWidget->setCurrentPixmap(m_pixmap);
    // Has to follow setCurrentPixmap: set before it, the value would be overwritten with
    // LocalSource, and getPixmapAndUrl would return false for the picture just chosen.
    m_source = FeaturedSource;
    m_okButton->setEnabled(true);
}

void ConverLocalPageWidget::onPackagesLoadedFinished()
{
    if (!m_isCover)
        return;
    const QString name = m_iconGroupWidget->getCurrentName();
    // An empty name leaves the title chosen in createLeftWidget.
    if (!name.isEmpty())
        m_tabWidget->setTabText(kFeaturedTab, name);
}
