// A connect from the window, as a user makes it: the desktop client's main window after a
// login (offscreen), its one-click button clicked, until the page shows connected; the same
// button again until it shows the tunnel down. The process stays, as the window does, and
// takes its requests on standard input: "up" or "down" answers with the milliseconds from the
// click to what the page shows; "quit" or the end of input ends it. The line is LINE, as if
// the user had chosen it in the line list.
//   bench_window_connect SETTINGS DATA_DIR USER PASSWORD LINE
#include "BenchProgram.h"
#include "Client/ConnectionCycle.h"
#include "Platform/DataDirectory.h"
#include "Platform/ServiceSettings.h"
#include "UI/Connection/ConnectionPage.h"
#include "UI/Login/AccountNotices.h"
#include "UI/Shell/MainMenu.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/WindowManager.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "VPN/VpnManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

ConnectionPage *connectionPage()
{
    MainMenu *menu = WindowManager::instance().mainMenu();
    return menu ? qobject_cast<ConnectionPage *>(menu->sections.value(0).data()) : nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    if (args.size() != 5) {
        err << "usage: bench_window_connect SETTINGS DATA_DIR USER PASSWORD LINE\n";
        return 2;
    }
    if (!installSettings(args.at(0), err))
        return 2;
    DataDirectory::setPath(args.at(1));

    bool loggedIn = false;
    AccountNotices::login(args.at(2), args.at(3), [&] { loggedIn = true; });
    if (!waitFor([&] { return loggedIn; }, 15000)) {
        err << "bench_window_connect: the login did not finish\n";
        return 1;
    }
    WindowManager::instance().enterMainWindow();
    ConnectionPage *page = nullptr;
    if (!waitFor([&] { return (page = connectionPage()) && page->connectButton; }, 10000)) {
        err << "bench_window_connect: no connection page\n";
        return 1;
    }
    ConnectionCycle *cycle = page->cycle();
    cycle->setLineOverride(args.at(4));
    const auto status = [] { return VpnManager::sharedManager().connection().status(); };
    // The page has read the tunnel's state before the first click (no profile yet: invalid).
    const auto down = [&] {
        return status() == VpnBackend::Disconnected || status() == VpnBackend::Invalid;
    };
    if (!waitFor(down, 10000)) {
        err << "bench_window_connect: the tunnel is not down at the start\n";
        return 1;
    }

    // What went wrong, when something does.
    QObject::connect(&VpnManager::sharedManager(), &VpnManager::problem,
                     [&err](const QString &why) { err << "tunnel: " << why << '\n'; });
    for (const auto &failure :
         {&ConnectionCycle::accountCheckFailed, &ConnectionCycle::connectFailed,
          &ConnectionCycle::randomLineFailed})
        QObject::connect(cycle, failure,
                         [&err](const QString &why) { err << "connect: " << why << '\n'; });

    QElapsedTimer clock;
    for (std::string line; std::getline(std::cin, line) && line != "quit";) {
        const bool up = line == "up";
        if (!up && line != "down") {
            err << "bench_window_connect: unknown request '" << QString::fromStdString(line)
                << "'\n";
            return 1;
        }
        const ConnectionCycle::Display before =
            up ? ConnectionCycle::Display::Idle : ConnectionCycle::Display::Connected;
        if (cycle->display() != before) {
            err << "bench_window_connect: the page is not " << (up ? "idle" : "connected")
                << " before the click\n";
            return 1;
        }
        clock.start();
        page->connectButton->click();
        const bool shown = waitFor(
            [&] {
                return up ? cycle->display() == ConnectionCycle::Display::Connected
                          : cycle->display() == ConnectionCycle::Display::Idle && down();
            },
            20000);
        if (!shown) {
            err << "bench_window_connect: the page did not show the tunnel " << (up ? "up" : "down")
                << " (page " << int(cycle->display()) << ", tunnel " << int(status()) << ")\n";
            return 1;
        }
        std::printf("%.4f\n", double(clock.nsecsElapsed()) / 1e6);
        std::fflush(stdout);
    }
    return 0;
}
