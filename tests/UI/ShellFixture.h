// The reference service and the application frame for the shell's screen tests: the service on
// loopback with demo settings and a data directory of its own, the login window opened as at
// start-up, and small helpers to wait for what a user would see.
#pragma once

#include "Network/LoginSession.h"
#include "Network/ServiceAddressStore.h"
#include "Network/ServiceEndpoints.h"
#include "UI/Login/LoginStack.h"
#include "UI/Shell/DesktopApplication.h"
#include "UI/Shell/LoginWindow.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/WindowManager.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/Toast.h"
#include "devservice/DemoEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

class ShellFixture
{
public:
    static constexpr int WaitMs = 12000;

    // Starts the service and opens the login window; false when the service cannot listen.
    bool start()
    {
        if (!m_dir.isValid())
            return false;
        m_demo = std::make_unique<DemoEnvironment>();
        QString error;
        if (!m_demo->start(m_dir.path() + QStringLiteral("/data"), &error)) {
            qWarning() << "reference service:" << error;
            return false;
        }
        ServiceAddressStore::helper().setServiceAddress(m_demo->service()->baseAddress());
        ServiceEndpoints::resetForTesting();
        m_desktop.start();
        return QTest::qWaitForWindowExposed(loginWindow());
    }

    ReferenceService *service() const { return m_demo->service(); }

    static QWidget *loginWindow() { return WindowManager::instance().loginWindow(); }
    static LoginStack *loginBox()
    {
        return qobject_cast<LoginStack *>(WindowManager::instance().loginWindow()->content());
    }
    static QWidget *mainWindow()
    {
        MainWindow *main = WindowManager::instance().mainWindow();
        return main;
    }

    // Runs the event loop until condition holds (bounded); true when it did.
    static bool waitFor(const std::function<bool()> &condition, int ms = WaitMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > ms)
                return false;
            QTest::qWait(10);
        }
        return true;
    }

    // Messages of the toasts standing over view and its children.
    static QStringList toastsOn(const QWidget *view)
    {
        QStringList messages;
        for (const Toast *toast : view->findChildren<Toast *>())
            messages << toast->message();
        return messages;
    }
    static void clearToasts()
    {
        for (QWidget *widget : QApplication::allWidgets()) {
            if (auto *toast = qobject_cast<Toast *>(widget))
                delete toast;
        }
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DemoEnvironment> m_demo;
    DesktopApplication m_desktop;
};
