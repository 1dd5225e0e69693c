#include "UI/Shell/PromptWindow.h"

#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/ModalSession.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <memory>

QPoint PromptWindow::centredOn(const QRect &mainFrame)
{
    // x = main x + main width x 0.5 - 122.5, y likewise with the height and 95.
    return QPoint(qRound(mainFrame.x() + mainFrame.width() * 0.5 - promptSize().width() * 0.5),
                  qRound(mainFrame.y() + mainFrame.height() * 0.5 - promptSize().height() * 0.5));
}

int PromptWindow::runModal(QWidget *content, QWidget *mainWindow)
{
    auto window = std::make_unique<FramelessWindow>();
    window->setObjectName(QStringLiteral("promptWindow"));
    window->setMinimizeButtonVisible(false);
    window->setCloseButtonVisible(false);
    window->setContent(content);
    window->setContentSize(promptSize());
    QRect frame;
    if (mainWindow && mainWindow->isVisible())
        frame = mainWindow->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        frame = screen->availableGeometry();
    window->move(centredOn(frame));
    const int code = ModalSession::runModalForWindow(window.get());
    // The prompt is closed, not only left; focus goes back to the main window.
    window.reset();
    if (mainWindow && mainWindow->isVisible())
        mainWindow->activateWindow();
    return code;
}
