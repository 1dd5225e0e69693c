// The reference service for the line catalogue's screen tests: started on loopback with its
// own settings and data directory, the client pointed at it, and every JSON post the client
// sends recorded in the order it went out.
#pragma once

#include "Client/LoginClient.h"
#include "Network/LoginSession.h"
#include "Network/ServiceAddressStore.h"
#include "Network/ServiceEndpoints.h"
#include "Platform/HttpClient.h"
#include "UI/Toolkit/Toast.h"
#include "devservice/DemoEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

struct PostedRequest
{
    QString path; // without the service address
    QJsonObject params;
};

class CatalogueService : public QObject
{
public:
    static constexpr int WaitMs = 10000;

    // Starts the service; false (with a test failure message) when it cannot listen.
    bool start()
    {
        if (!m_dir.isValid())
            return false;
        QString error;
        m_demo = std::make_unique<DemoEnvironment>();
        if (!m_demo->start(m_dir.path() + QStringLiteral("/data"), &error)) {
            qWarning() << "reference service:" << error;
            return false;
        }
        ServiceAddressStore::helper().setServiceAddress(m_demo->service()->baseAddress());
        ServiceEndpoints::resetForTesting();
        connect(&HttpClient::shared(), &HttpClient::jsonPosted, this,
                [this](const QUrl &url, const QJsonObject &params) {
                    const QString base = m_demo->service()->baseAddress();
                    posts.append({url.toString().mid(base.size()), params});
                    ++m_started;
                });
        connect(&HttpClient::shared(), &HttpClient::replyFinished, this,
                [this](QNetworkReply *reply) {
                    if (reply->operation() == QNetworkAccessManager::PostOperation)
                        ++m_finished;
                });
        return true;
    }

    ReferenceService *service() const { return m_demo->service(); }

    // Waits until every post has been answered and no answer led to a new one (bounded).
    bool waitIdle()
    {
        QElapsedTimer clock;
        clock.start();
        int quietRounds = 0;
        while (clock.elapsed() < WaitMs) {
            QTest::qWait(15);
            quietRounds = m_finished >= m_started ? quietRounds + 1 : 0;
            if (quietRounds >= 4)
                return true;
        }
        return false;
    }

    // The posts to path, in the order they were sent.
    QList<QJsonObject> postsTo(const QString &path) const
    {
        QList<QJsonObject> found;
        for (const PostedRequest &post : posts) {
            if (post.path == path)
                found << post.params;
        }
        return found;
    }
    QStringList paths() const
    {
        QStringList all;
        for (const PostedRequest &post : posts)
            all << post.path;
        return all;
    }
    void clearPosts() { posts.clear(); }

    // Logs the demo account in, as the login window would.
    bool login()
    {
        bool done = false;
        bool ok = false;
        LoginClient::share().login(QStringLiteral("demo01"), QStringLiteral("demo123456"),
                                   [&](const AccountResult &result) {
                                       done = true;
                                       ok = result.outcome == AccountResult::Succeeded;
                                   });
        QElapsedTimer clock;
        clock.start();
        while (!done && clock.elapsed() < WaitMs)
            QTest::qWait(10);
        return ok;
    }

    QList<PostedRequest> posts;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DemoEnvironment> m_demo;
    int m_started = 0;
    int m_finished = 0;
};

// Messages of the toasts standing anywhere in the application.
inline QStringList toastMessages()
{
    QStringList messages;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *toast = qobject_cast<Toast *>(widget))
            messages << toast->message();
    }
    return messages;
}

// Removes every toast, so that the next check sees only new ones.
inline void clearToasts()
{
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *toast = qobject_cast<Toast *>(widget))
            toast->deleteLater();
    }
    QApplication::processEvents();
}
