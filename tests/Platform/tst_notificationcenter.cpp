// The notification bus: delivery to live observers only, "info" payloads, and observers that
// change the bus while a post is being delivered.
#include "Platform/NotificationCenter.h"
#include "Platform/QSNotification.h"

#include <QTest>

#include <memory>

// Posts go out and observers come in through both QSNotification and NotificationCenter, yet all
// of them meet in the one default center of the process. The handlers capture locals of their test
// by reference, so each test removes its surviving observer before it returns; otherwise a later
// post could run a handler whose captures are gone.
class TestNotificationCenter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void postsReachLiveObserversWithInfo()
    {
        QObject a;
        QStringList seen;
        {
            QObject gone;
            QSNotification::observe(&a, QStringLiteral("ShowHubMsg"), [&](const QVariant &v) {
                seen << QStringLiteral("a:") + v.toString();
            });
            QSNotification::observe(&gone, QStringLiteral("ShowHubMsg"),
                                    [&](const QVariant &) { seen << QStringLiteral("gone"); });
        }
        // `gone` was destroyed at the end of the inner block without being removed by hand, so its
        // handler must stay silent. A post without a payload still reaches `a`, whose QVariant
        // then prints as empty text: "a:".
        QSNotification::post(QStringLiteral("ShowHubMsg"), QStringLiteral("连接失败"));
        QSNotification::post(QStringLiteral("ShowHubMsg"));
        QSNotification::post(QStringLiteral("Other"), 1);
        QCOMPARE(seen, (QStringList{QStringLiteral("a:连接失败"), QStringLiteral("a:")}));
        NotificationCenter::defaultCenter().removeObserver(&a);
    }

    void observerRemovedDuringPostIsNotCalled()
    {
        auto &center = NotificationCenter::defaultCenter();
        QObject first;
        auto second = std::make_unique<QObject>();
        int secondCalls = 0;
        center.addObserver(&first, QStringLiteral("n"),
                           [&](const QVariantMap &) { second.reset(); });
        // Registered after `first`, whose handler destroys this observer in the middle of the
        // post. The count stays 0 only if delivery runs in registration order and looks at each
        // observer again just before calling it.
        center.addObserver(second.get(), QStringLiteral("n"),
                           [&](const QVariantMap &) { ++secondCalls; });
        center.post(QStringLiteral("n"));
        QCOMPARE(secondCalls, 0);
        center.removeObserver(&first);
    }
};

QTEST_GUILESS_MAIN(TestNotificationCenter)
#include "tst_notificationcenter.moc"
