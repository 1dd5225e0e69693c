#include "UI/Toolkit/WindowController.h"

#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/ViewController.h"

WindowController::WindowController(QObject *parent) : QObject(parent) {}

WindowController::~WindowController()
{
    // The content (a long-lived controller) outlives this window.
    if (m_window)
        m_window->setContentViewController(nullptr);
}

FramelessWindow *WindowController::window()
{
    if (!m_window) {
        m_window = std::make_unique<FramelessWindow>();
        windowDidLoad();
    }
    return m_window.get();
}

ViewController *WindowController::contentViewController() const
{
    return m_window ? m_window->contentViewController() : nullptr;
}

void WindowController::setContentViewController(ViewController *controller)
{
    window()->setContentViewController(controller);
}

void WindowController::showWindow()
{
    FramelessWindow *w = window();
    w->show();
    w->raise();
    w->activateWindow();
}

void WindowController::orderOut()
{
    if (m_window)
        m_window->hide();
}
