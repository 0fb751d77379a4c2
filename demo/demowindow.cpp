/*
 * Puts the demo's pages into one tabbed window: the avatar maker, the cover picker and a page that
 * shows the host's own widgets directly. The camera choice and the face framing flag are only
 * passed on to the pages and not kept here. On the host page, a pick in the cover library reaches
 * a label through a signal, and a button opens the warning box.
 */
#include "demowindow.h"

#include "coverpickerpage.h"

#include <icongroupwidget.h>
#include <thememessagebox.h>
#include <zibtabwidget.h>
#include <zibutils.h>

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

DemoWindow::DemoWindow(AvatarMakerPage::CameraChoice cameras, bool faceAwareFirstCrop,
                       QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(tr("AvatarKit demo host"));
    auto *layout = new QVBoxLayout(this);
    auto *pages = new QTabWidget;
    layout->addWidget(pages);
    // The pages are created without a parent; the tab widget takes ownership, and the window's
    // layout owns the tab widget.
    pages->addTab(new AvatarMakerPage(cameras, faceAwareFirstCrop), tr("Avatar maker"));
    pages->addTab(new CoverPickerPage(faceAwareFirstCrop), tr("Cover picker"));
    pages->addTab(createHostLibrariesPage(), tr("Host libraries"));
    resize(720, 640);
}

DemoWindow::~DemoWindow() = default;

QWidget *DemoWindow::createHostLibrariesPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    auto *tabs = new ZibTabWidget;
    auto *library = new IconGroupWidget;
    auto *picked = new QLabel(tr("Pick a cover from the library."));
    picked->setWordWrap(true);
    // The label is also the connection's context object, so the connection ends with it and the
    // lambda cannot run on a deleted label.
    connect(library, &IconGroupWidget::currentSelectedImageChanged, picked,
            [picked](const QPixmap &pixmap, const QUrl &url) {
                // One arg() call: a "%2" in the file name must not be filled in as well.
                picked->setText(tr("Picked %1 (%2 × %3)")
                                    .arg(url.toLocalFile(), QString::number(pixmap.width()),
                                         QString::number(pixmap.height())));
            });
    tabs->addTab(tr("Cover library"), library, 14);

    auto *about = new QLabel(tr("The host's tab widget, cover library and warning box, as the "
                                "module sees them."));
    about->setWordWrap(true);
    about->setAlignment(Qt::AlignCenter);
    tabs->addTab(tr("About"), about, 14);

    auto *warn = new QPushButton(tr("Show the warning box"));
    // The title and text are looked up on each click, not when the page is built.
    connect(warn, &QPushButton::clicked, this, [this] {
        ThemeMessageBox<1>::warning(this, ZibUtils::getMessageBoxTitle(QMessageBox::Warning),
                                    qtTrId("ID_InvalidImage"), ZibMessageBox::Ok,
                                    ZibMessageBox::NoButton);
    });

    // Stretch 1 gives the tabs all spare height; the label and the button keep their own.
    layout->addWidget(tabs, 1);
    layout->addWidget(picked);
    layout->addWidget(warn, 0, Qt::AlignLeft);
    return page;
}
