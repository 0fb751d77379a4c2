// The demo host's result view: "Make it my avatar" hands the received picture to the host's
// avatar store for the signed-in user, where the next avatar maker finds it.
#include "receivedpicture.h"

#include <avatarmanager.h>
#include <coreengine.h>

#include <QPushButton>
#include <QtTest>

// Drives the result view in-process and checks its effect on the avatar store. The first test
// signs a user in, shows a picture, clicks the button and reads the colour back through the store;
// the second checks when the button is enabled. Both tests share the engine's signed-in user and
// the store, so the first puts both back at its end.
class TestReceivedPicture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void makesReceivedPictureTheUsersAvatar();
    void offersNothingWithoutPicture();
};

namespace {

QPushButton *makeAvatarButton(const ReceivedPicture &view)
{
    // The label must match exactly. Without a match qFatal ends the process, so callers never get
    // a null pointer.
    for (auto *button : view.findChildren<QPushButton *>()) {
        if (button->text() == QLatin1String("Make it my avatar"))
            return button;
    }
    qFatal("no \"Make it my avatar\" button");
}

QColor middle(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage();
    return image.pixelColor(image.rect().center());
}

} // namespace

void TestReceivedPicture::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestReceivedPicture::makesReceivedPictureTheUsersAvatar()
{
    auto *engine = ZibEngine::CoreEngine::instance();
    AvatarManager &avatars = AvatarManager::instance();
    engine->setCurrentUserId(5001);
    // Sampled before anything is stored for 5001, so it can stand for a user without an avatar
    // when 5002 is checked below.
    const QColor before = middle(avatars.getUserAvatar(AvatarManager::kCurrentUser));

    QPixmap received(300, 300);
    received.fill(QColor(20, 140, 230));
    ReceivedPicture view;
    view.showReceived(QStringLiteral("Square avatar"), received, QString(),
                      ReceivedPicture::Avatar);
    QPushButton *button = makeAvatarButton(view);
    QVERIFY(button->isEnabled());
    button->click();

    // The alias and the explicit id must lead to the same picture while 5001 is signed in.
    QCOMPARE(middle(avatars.getUserAvatar(AvatarManager::kCurrentUser)), QColor(20, 140, 230));
    QCOMPARE(middle(avatars.getUserAvatar(5001)), QColor(20, 140, 230));
    // Another user keeps their own.
    engine->setCurrentUserId(5002);
    QCOMPARE(middle(avatars.getUserAvatar(AvatarManager::kCurrentUser)), before);

    // A null pixmap takes the stored avatar away again.
    avatars.setUserAvatar(5001, QPixmap());
    engine->setCurrentUserId(0);
}

void TestReceivedPicture::offersNothingWithoutPicture()
{
    ReceivedPicture view;
    QVERIFY(!makeAvatarButton(view)->isEnabled());
    QPixmap received(300, 300);
    received.fill(Qt::red);
    // A real picture comes first, so the null one has to clear it rather than find the view still
    // fresh.
    view.showReceived(QStringLiteral("Square avatar"), received, QString(),
                      ReceivedPicture::Avatar);
    // OK without a picture: nothing to keep, nothing to offer.
    view.showReceived(QStringLiteral("Square avatar"), QPixmap(), QString(),
                      ReceivedPicture::Avatar);
    QVERIFY(!makeAvatarButton(view)->isEnabled());
    QVERIFY(view.picture().isNull());
}

QTEST_MAIN(TestReceivedPicture)
#include "tst_receivedpicture.moc"
