// Walks the demo through its screens and saves a picture of each window state, so that a
// change to a screen can be looked at without clicking through the client by hand.
#pragma once

#include "app/gui/ScreenAudit.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <QList>
#include <QPair>

#include <functional>
#include <memory>
#include <vector>

class DesktopNotifier;
class QUrl;
class QWidget;

class ScreenshotTour : public QObject
{
    Q_OBJECT
public:
    // Pictures go to directory; the tour logs in with the given demo account.
    ScreenshotTour(const QString &directory, const QString &username, const QString &password,
                   QObject *parent = nullptr);
    ~ScreenshotTour() override;

    // Starts the walk; finished() follows the last picture (or a step that never got ready).
    void start();
    // The notifications of the walk are collected from here for a picture of their own.
    void setNotifier(DesktopNotifier *notifier);

Q_SIGNALS:
    void finished(bool ok);

private Q_SLOTS:
    void openUrl(const QUrl &url);

private:
    struct Step
    {
        QString name;                 // picture file name without ".png"; empty takes none
        std::function<void()> action; // what to do before waiting
        std::function<bool()> ready;  // the state the picture needs; empty means at once
        std::function<QWidget *()> window;
        int settleMs = 600; // time for animations and pictures to arrive
    };

    void buildSteps();
    void runStep();
    void waitUntilReady();
    void shoot();
    // A picture-ready card of the notifications collected so far.
    QWidget *notificationCard();

    QString m_directory;
    QString m_username;
    QString m_password;
    std::vector<Step> m_steps;
    std::size_t m_index = 0;
    int m_waitedMs = 0;
    // What the notification server was sent: summary and body, in order.
    QList<QPair<QString, QString>> m_notifications;
    std::unique_ptr<QWidget> m_notificationCard;
    bool m_ok = true;
    ScreenAudit m_audit{qEnvironmentVariable("ORVANEIP_SCREEN_AUDIT")};
};
