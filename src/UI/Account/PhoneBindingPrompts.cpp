#include "UI/Account/PhoneBindingPrompts.h"

#include "UI/Connection/PromptContent.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PromptWindow.h"
#include "UI/Shell/WindowManager.h"

#include <QTimer>

void PhoneBindingPrompts::showWindow(const Make &make)
{
    MainWindow *main = WindowManager::instance().mainWindow();
    if (!main)
        return;
    PromptWindow::runModal(make(), main);
}

void PhoneBindingPrompts::showWindowLater(Make make)
{
    // The prompt that asks for this is deleted once it closes; the hub lives for the run.
    QTimer::singleShot(FollowUpDelayMs, &WindowManager::instance(),
                       [make = std::move(make)] { showWindow(make); });
}

void PhoneBindingPrompts::closeWindow()
{
    PromptContent::close();
}
