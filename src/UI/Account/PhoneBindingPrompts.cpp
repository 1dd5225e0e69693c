#include "UI/Account/PhoneBindingPrompts.h"

#include "UI/Connection/PromptContent.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PromptWindow.h"
#include "UI/Shell/WindowManager.h"

#include <QTimer>

void PhoneBindingPrompts::showWindow(const QString &identifier)
{
    MainWindow *main = WindowManager::instance().mainWindow();
    if (!main || !main->isWindowLoaded())
        return;
    PromptWindow::runModal(identifier, main->window());
}

void PhoneBindingPrompts::showWindowLater(const QString &identifier)
{
    // The prompt that asks for this is deleted once it closes; the hub lives for the run.
    QTimer::singleShot(FollowUpDelayMs, &WindowManager::instance(),
                       [identifier] { showWindow(identifier); });
}

void PhoneBindingPrompts::closeWindow()
{
    PromptContent::close();
}
