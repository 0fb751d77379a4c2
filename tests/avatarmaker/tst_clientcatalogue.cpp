// The panels in a client whose catalogue holds only the identifiers a host is told to translate:
// no step of either panel shows an identifier in place of words; the words the module adds come
// from the module in the language the host set, and where the host's catalogue has a text for
// one of them too, the host's text wins. The open-picture dialog offers the host's filter.

#include "converlocalpagewidget.h"
#include "makeavatarwidget.h"

#include <icongroupwidget.h>
#include <zibcamera.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTabBar>
#include <QTranslator>
#include <QtTest>

#include "modalanswers.h"
#include "panelprobe.h"
#include "testlibrary.h"
#include "testpictures.h"

#include <memory>

namespace {

using namespace PanelProbe;

// The identifiers a client's catalogue holds: those the panels' documentation hands the host.
const char *const kHostIdentifiers[] = {
    "ID_Camera_Selfie",
    "ID_Cannel_Cancel",
    "ID_CoverLocalPageWidget_LocalUpload",
    "ID_CoverLocalPageWidget_Preview",
    "ID_CoverLocalPage_FeaturedPhotos",
    "ID_InvalidImage",
    "ID_LocalPageWidget_OnlySomeImageSupported",
    "ID_LocalPage_UploadPicture",
    "ID_MakeAvatar_AvatarPreview",
    "ID_MakeAvatar_CameraOpenFailed",
    "ID_MakeAvatar_Carema",
    "ID_MakeAvatar_CheckYouDevic",
    "ID_MakeAvatar_ChooseLocalOrCameraTake",
    "ID_MakeAvatar_Local",
    "ID_MakeAvatar_OnlySupport",
    "ID_MakeAvatar_Take",
    "ID_NoCoverLibrary",
    "ID_OK",
    "ID_OpenImage",
    "ID_OpenImage_FilterJpgGifPng",
    "ID_UploadAgain",
    "ID_Upload_Image",
    "ID_back",
    "ID_cancel",
    "ID_ok",
};

const char kClientFilter[] = "Pictures (*.jpg *.png);;GIF animations (*.gif);;All files (*)";

// A client's catalogue: a text for each of the host's identifiers ("Client: ok" for "ID_ok"),
// and for @p extra ones only where it is given them.
class ClientCatalogue : public QTranslator
{
public:
    explicit ClientCatalogue(const QHash<QByteArray, QString> &extra = {})
        : m_extra(extra)
    {}

    bool isEmpty() const override { return false; }
    QString translate(const char *, const char *id, const char *, int) const override
    {
        if (m_extra.contains(id))
            return m_extra.value(id);
        if (qstrcmp(id, "ID_OpenImage_FilterJpgGifPng") == 0)
            return QString::fromLatin1(kClientFilter);
        for (const char *known : kHostIdentifiers) {
            if (qstrcmp(id, known) == 0)
                return QStringLiteral("Client: ") + QLatin1String(id + 3);
        }
        return {};
    }

private:
    QHash<QByteArray, QString> m_extra;
};

// Installed for as long as it lives, as a host installs its catalogue before it builds a panel,
// with the default locale set to the catalogue's language.
class InstalledCatalogue
{
public:
    explicit InstalledCatalogue(const QLocale &language,
                                const QHash<QByteArray, QString> &extra = {})
        : m_catalogue(extra)
    {
        QLocale::setDefault(language);
        QCoreApplication::installTranslator(&m_catalogue);
    }
    ~InstalledCatalogue()
    {
        QCoreApplication::removeTranslator(&m_catalogue);
        QLocale::setDefault(QLocale::c());
    }
    InstalledCatalogue(const InstalledCatalogue &) = delete;
    InstalledCatalogue &operator=(const InstalledCatalogue &) = delete;

private:
    ClientCatalogue m_catalogue;
};

// Every text of @p panel and of its widgets, hidden ones too, that a user or a screen reader
// may meet, each with where it stands: captions, tooltips, accessible names and descriptions,
// list items and tab titles.
QStringList shownTexts(QWidget &panel)
{
    QStringList texts;
    const auto add = [&texts](const QObject *where, const char *what, const QString &text) {
        if (!text.isEmpty())
            texts << QStringLiteral("%1 %2 %3: %4")
                         .arg(QLatin1String(where->metaObject()->className()), where->objectName(),
                              QLatin1String(what), text);
    };
    QList<QWidget *> widgets = panel.findChildren<QWidget *>();
    widgets.prepend(&panel);
    for (QWidget *widget : qAsConst(widgets)) {
        add(widget, "tooltip", widget->toolTip());
        add(widget, "status tip", widget->statusTip());
        add(widget, "what's this", widget->whatsThis());
        if (const auto *label = qobject_cast<QLabel *>(widget))
            add(widget, "text", label->text());
        if (const auto *button = qobject_cast<QAbstractButton *>(widget))
            add(widget, "text", button->text());
        if (const auto *combo = qobject_cast<QComboBox *>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                add(widget, "item", combo->itemText(i));
        }
        if (const auto *tabs = qobject_cast<QTabBar *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                add(widget, "tab", tabs->tabText(i));
        }
        // What a screen reader hears, which also holds what the widget's interface makes of
        // its texts, and of its parts that are no widgets (tabs).
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        if (!accessible)
            continue;
        add(widget, "accessible name", accessible->text(QAccessible::Name));
        add(widget, "accessible description", accessible->text(QAccessible::Description));
        for (int i = 0; i < accessible->childCount(); ++i) {
            QAccessibleInterface *part = accessible->child(i);
            if (part && !part->object()) {
                add(widget, "part name", part->text(QAccessible::Name));
                add(widget, "part description", part->text(QAccessible::Description));
            }
        }
    }
    return texts;
}

// The texts of @p panel that are still identifiers.
QStringList identifiersShown(QWidget &panel)
{
    QStringList found;
    for (const QString &text : shownTexts(panel)) {
        if (text.contains(QLatin1String("ID_")))
            found << text;
    }
    return found;
}

// How a row reaches its step of the avatar maker.
enum Path {
    Start,
    NoCamera,
    CameraSearch,
    LiveCamera,
    Snapshot,
    SmallPictureFitted,
    SmallPictureZoomed,
    Library,
};

} // namespace

class TestClientCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void avatarMakerShowsNoIdentifier_data();
    void avatarMakerShowsNoIdentifier();
    void coverPickerShowsNoIdentifier_data();
    void coverPickerShowsNoIdentifier();
    void addedWordsFollowTheHost_data();
    void addedWordsFollowTheHost();
    void dialogOffersTheHostsFilter_data();
    void dialogOffersTheHostsFilter();

private:
    bool walk(MakeAvatarWidget &panel, AvatarType type, Path path);

    QTemporaryDir m_dir;
    QString m_smallPicture;
};

void TestClientCatalogue::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    const QString library = TestLibrary::plainLibrary(m_dir, 2);
    QVERIFY(!library.isEmpty());
    IconGroupWidget::setPackageDirectory(library);
    // Too small for the finished picture even at its fit: the blur warning shows.
    m_smallPicture = TestPictures::savedPicture(m_dir, QStringLiteral("small.png"),
                                                TestPictures::regionsPicture(QSize(120, 90)));
}

void TestClientCatalogue::cleanup()
{
    ZibCamera::setVirtualDevices({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

bool TestClientCatalogue::walk(MakeAvatarWidget &panel, AvatarType type, Path path)
{
    const char *camera = type == SquareCover ? "pushButton_Autodyne" : "pushButton_camera";
    switch (path) {
    case Start:
        return true;
    case NoCamera:
    case CameraSearch:
        child<QPushButton>(panel, camera)->click();
        if (path == CameraSearch)
            child<QPushButton>(panel, "pushButton_error")->click();
        return centrePage(panel) == ErrorPage;
    case LiveCamera:
    case Snapshot: {
        ZibCamera::setVirtualDevices({{QStringLiteral("cam"), QStringLiteral("Front")}});
        child<QPushButton>(panel, camera)->click();
        auto *take = child<QPushButton>(panel, "pushButton_retake");
        if (!QTest::qWaitFor([take] { return take->isEnabled(); }))
            return false;
        if (path == Snapshot)
            take->click();
        return centrePage(panel) == (path == Snapshot ? CropPage : CameraPage);
    }
    case SmallPictureFitted:
    case SmallPictureZoomed:
        if (type == WideCover)
            panel.setCover(QPixmap(m_smallPicture));
        else
            openLocal(panel, m_smallPicture);
        if (path == SmallPictureZoomed)
            child<QSlider>(panel, "horizontalSlider")->setValue(3);
        return centrePage(panel) == CropPage &&
               child<QLabel>(panel, "label_lowResolution")->isVisible();
    case Library: {
        auto *library = child<IconGroupWidget>(panel, "pIconGroupWidget");
        if (!QTest::qWaitFor([library] { return library->isLoaded(); }))
            return false;
        child<QPushButton>(panel, "pushButton_CoverLibrary")->click();
        return centrePage(panel) == LibraryPage;
    }
    }
    return false;
}

void TestClientCatalogue::avatarMakerShowsNoIdentifier_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("path");

    const struct
    {
        AvatarType type;
        const char *name;
    } types[] = {
        {CircleAvatar, "circle avatar"},
        {SquareAvatar, "square avatar"},
        {SquareCover, "square cover"},
        {WideCover, "16:9 cover"},
    };
    const struct
    {
        Path path;
        const char *name;
    } paths[] = {
        {Start, "first step"},
        {NoCamera, "no camera"},
        {CameraSearch, "looking for a camera"},
        {LiveCamera, "live camera"},
        {Snapshot, "snapshot crop"},
        {SmallPictureFitted, "small picture, fitted"},
        {SmallPictureZoomed, "small picture, zoomed in"},
        {Library, "cover library"},
    };
    for (const auto &type : types) {
        for (const auto &path : paths) {
            // The 16:9 cover is one crop step; only square covers have a library.
            if ((type.type == WideCover && path.path != Start && path.path != SmallPictureFitted &&
                 path.path != SmallPictureZoomed) ||
                (path.path == Library && type.type != SquareCover))
                continue;
            QTest::addRow("%s: %s", type.name, path.name) << int(type.type) << int(path.path);
        }
    }
}

void TestClientCatalogue::avatarMakerShowsNoIdentifier()
{
    QFETCH(int, type);
    QFETCH(int, path);

    const InstalledCatalogue catalogue(QLocale(QLocale::English));
    MakeAvatarWidget panel(nullptr, AvatarType(type));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(walk(panel, AvatarType(type), Path(path)));
    // The host's own words are there: the walk met the client's catalogue.
    QVERIFY(shownTexts(panel).join(QLatin1Char('\n')).contains(QLatin1String("Client: ")));
    const QStringList identifiers = identifiersShown(panel);
    QVERIFY2(identifiers.isEmpty(), qPrintable(identifiers.join(QLatin1Char('\n'))));
}

void TestClientCatalogue::coverPickerShowsNoIdentifier_data()
{
    QTest::addColumn<bool>("isCover");
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("zoom"); // -1: the local page left empty

    QTest::newRow("covers: featured photos") << true << 0 << -1;
    QTest::newRow("covers: empty local page") << true << 1 << -1;
    QTest::newRow("covers: small picture, fitted") << true << 1 << 0;
    QTest::newRow("covers: small picture, zoomed in") << true << 1 << 3;
    QTest::newRow("avatars: empty local page") << false << 0 << -1;
    QTest::newRow("avatars: small picture, fitted") << false << 0 << 0;
    QTest::newRow("avatars: small picture, zoomed in") << false << 0 << 3;
}

void TestClientCatalogue::coverPickerShowsNoIdentifier()
{
    QFETCH(bool, isCover);
    QFETCH(int, tab);
    QFETCH(int, zoom);

    const InstalledCatalogue catalogue(QLocale(QLocale::English));
    ConverLocalPageWidget panel(isCover);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    if (isCover) {
        QTRY_VERIFY(panel.getIconGroupWidget()->isLoaded());
        panel.findChild<QTabBar *>()->setCurrentIndex(tab);
    }
    panel.setDefImage();
    if (zoom >= 0) {
        panel.setLocalPixmal(QPixmap(m_smallPicture));
        panel.findChild<QSlider *>(QStringLiteral("zoomSlider"))->setValue(zoom);
        QVERIFY(panel.findChild<QLabel *>(QStringLiteral("label_lowResolution"))->isVisible());
    }
    QVERIFY(shownTexts(panel).join(QLatin1Char('\n')).contains(QLatin1String("Client: ")));
    const QStringList identifiers = identifiersShown(panel);
    QVERIFY2(identifiers.isEmpty(), qPrintable(identifiers.join(QLatin1Char('\n'))));
}

void TestClientCatalogue::addedWordsFollowTheHost_data()
{
    QTest::addColumn<QLocale>("language");
    QTest::addColumn<bool>("hostWordsAdded"); // the catalogue words two added identifiers too
    QTest::addColumn<QString>("zoomOut");     // the tooltip of the button that zooms out
    QTest::addColumn<QString>("zoomIn");
    QTest::addColumn<QString>("take");     // the take button in the local picture's crop
    QTest::addColumn<QString>("atFit");    // the blur warning at the fitted scale
    QTest::addColumn<QString>("zoomedIn"); // and zoomed in

    QTest::newRow("English") << QLocale(QLocale::English) << false << "Zoom out"
                             << "Zoom in"
                             << "Other file"
                             << "Blurry: choose a larger picture"
                             << "Blurry: zoom out or choose a larger picture";
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Austria) << false << "Verkleinern"
                            << "Vergrößern"
                            << "Ändern"
                            << "Unscharf: größeres Bild wählen"
                            << "Unscharf: verkleinern oder größeres Bild wählen";
    // A language the module has no words in gets its English ones.
    QTest::newRow("French") << QLocale(QLocale::French) << false << "Zoom out"
                            << "Zoom in"
                            << "Other file"
                            << "Blurry: choose a larger picture"
                            << "Blurry: zoom out or choose a larger picture";
    QTest::newRow("host's words win") << QLocale(QLocale::German) << true << "Client: smaller"
                                      << "Vergrößern"
                                      << "Client: another"
                                      << "Unscharf: größeres Bild wählen"
                                      << "Unscharf: verkleinern oder größeres Bild wählen";
}

void TestClientCatalogue::addedWordsFollowTheHost()
{
    QFETCH(QLocale, language);
    QFETCH(bool, hostWordsAdded);
    QFETCH(QString, zoomOut);
    QFETCH(QString, zoomIn);
    QFETCH(QString, take);
    QFETCH(QString, atFit);
    QFETCH(QString, zoomedIn);

    QHash<QByteArray, QString> extra;
    if (hostWordsAdded) {
        extra.insert("ID_CropView_ZoomOut", QStringLiteral("Client: smaller"));
        extra.insert("ID_MakeAvatar_ChooseAgain", QStringLiteral("Client: another"));
    }
    // Built once in English first: the module's words are read anew in the host's language.
    {
        MakeAvatarWidget before(nullptr, SquareAvatar);
    }
    const InstalledCatalogue catalogue(language, extra);
    MakeAvatarWidget panel(nullptr, SquareAvatar);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(walk(panel, SquareAvatar, SmallPictureFitted));

    // The form's "zoomin" button is the one that zooms out.
    const auto *smaller = child<QPushButton>(panel, "pushButton_zoomin");
    QCOMPARE(smaller->toolTip(), zoomOut);
    QCOMPARE(QAccessible::queryAccessibleInterface(child(panel, "pushButton_zoomin"))
                 ->text(QAccessible::Name),
             zoomOut);
    QCOMPARE(child<QPushButton>(panel, "pushButton_zoomout")->toolTip(), zoomIn);
    QCOMPARE(child<QPushButton>(panel, "pushButton_take")->text(), take);
    // The host's own identifiers keep the host's words.
    QCOMPARE(child<QPushButton>(panel, "pushButton_ok")->text(), QStringLiteral("Client: ok"));

    auto *hint = child<QLabel>(panel, "label_lowResolution");
    QCOMPARE(hint->text(), atFit);
    child<QSlider>(panel, "horizontalSlider")->setValue(1);
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->text(), zoomedIn);
    child<QSlider>(panel, "horizontalSlider")->setValue(0);
    QCOMPARE(hint->text(), atFit);
}

void TestClientCatalogue::dialogOffersTheHostsFilter_data()
{
    QTest::addColumn<bool>("coverPicker");
    QTest::newRow("avatar maker") << false;
    QTest::newRow("cover picker") << true;
}

void TestClientCatalogue::dialogOffersTheHostsFilter()
{
    QFETCH(bool, coverPicker);

    const InstalledCatalogue catalogue(QLocale(QLocale::English));
    std::unique_ptr<QWidget> panel;
    ModalAnswers::DialogSeen seen;
    if (coverPicker) {
        auto *picker = new ConverLocalPageWidget(false);
        panel.reset(picker);
        picker->show();
        ModalAnswers::answerFileDialog(QString(), &seen);
        child<QPushButton>(*picker, "uploadButton")->click();
    } else {
        auto *maker = new MakeAvatarWidget(nullptr, SquareAvatar);
        panel.reset(maker);
        maker->show();
        ModalAnswers::answerFileDialog(QString(), &seen);
        child<QPushButton>(*maker, "pushButton_local")->click();
    }
    QVERIFY(seen.shown);
    QCOMPARE(seen.title, QStringLiteral("Client: OpenImage"));
    // Every entry as the host wrote it, "All files" too; patterns also in capitals.
    QCOMPARE(seen.filters, (QStringList{QStringLiteral("Pictures (*.jpg *.JPG *.png *.PNG)"),
                                        QStringLiteral("GIF animations (*.gif *.GIF)"),
                                        QStringLiteral("All files (*)")}));
}

QTEST_MAIN(TestClientCatalogue)
#include "tst_clientcatalogue.moc"
