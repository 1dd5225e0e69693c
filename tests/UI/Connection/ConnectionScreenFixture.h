// The main window after a login against the reference service on loopback, with a fast
// simulated tunnel, the notifications recorded, and a watcher that answers modal prompts the
// way a user would: what the connection screen's tests start from.
#pragma once

#include "Platform/NotificationCenter.h"
#include "UI/Connection/ConnectionPage.h"
#include "UI/Login/AccountNotices.h"
#include "UI/Shell/MainMenu.h"
#include "UI/ShellFixture.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/ModalSession.h"
#include "VPN/SimulatedBackend.h"
#include "VPN/VpnManager.h"

#include <QPointer>
#include <QTimer>

#include <functional>

// Records the screen of every modal prompt that opens and answers it with act (by default
// the prompt is simply ended).
class PromptWatcher : public QObject
{
public:
    using Answer = std::function<void(QWidget *content)>;

    PromptWatcher()
    {
        m_poll.setInterval(20);
        QObject::connect(&m_poll, &QTimer::timeout, this, [this] { look(); });
        m_poll.start();
    }

    void setAnswer(Answer answer) { m_answer = std::move(answer); }
    void clear()
    {
        seen.clear();
        m_last = nullptr;
        m_answer = {};
    }

    QStringList seen;

private:
    void look()
    {
        auto *window = qobject_cast<FramelessWindow *>(ModalSession::modalWindow());
        QWidget *content = window ? window->content() : nullptr;
        if (!content || content == m_last)
            return;
        m_last = content;
        seen << content->objectName();
        if (m_answer)
            m_answer(content);
        else
            ModalSession::stopModal();
    }

    QTimer m_poll;
    QPointer<QWidget> m_last;
    Answer m_answer;
};

class ConnectionScreenFixture
{
public:
    static constexpr int ConnectMs = 80;
    static constexpr int DisconnectMs = 30;

    bool start(const QString &username, const QString &password)
    {
        if (!m_shell.start())
            return false;
        auto backend = std::make_unique<SimulatedBackend>();
        backend->setDelays(ConnectMs, DisconnectMs);
        simulated = backend.get();
        VpnManager::sharedManager().setBackend(std::move(backend));
        QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted,
                         &prompts, [this](const QString &name, const QVariantMap &info) {
                             posts.append({name, info});
                         });
        bool done = false;
        AccountNotices::login(username, password, [&done] { done = true; });
        if (!ShellFixture::waitFor([&done] { return done; }))
            return false;
        WindowManager::instance().enterMainWindow();
        return QTest::qWaitForWindowExposed(ShellFixture::mainWindow());
    }

    void stop() { VpnManager::sharedManager().setBackend(nullptr, QStringLiteral("test ended")); }

    ReferenceService *service() const { return m_shell.service(); }

    static ConnectionPage *pane()
    {
        MainMenu *menu = WindowManager::instance().mainMenu();
        return qobject_cast<ConnectionPage *>(menu->sections.value(0).data());
    }

    // The texts posted as "ShowHubMsg" since the last clear.
    QStringList hubMessages() const
    {
        QStringList texts;
        for (const auto &post : posts) {
            if (post.first == QLatin1String("ShowHubMsg"))
                texts << post.second.value(QStringLiteral("info")).toString();
        }
        return texts;
    }
    int postCount(const QString &name) const
    {
        int n = 0;
        for (const auto &post : posts)
            n += post.first == name ? 1 : 0;
        return n;
    }

    SimulatedBackend *simulated = nullptr;
    PromptWatcher prompts;
    QList<QPair<QString, QVariantMap>> posts;

private:
    ShellFixture m_shell;
};
