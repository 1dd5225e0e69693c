/*
 * Creates its window when window(), setContent() or showWindow() first needs it, while content()
 * and orderOut() work without creating one.
 */
#include "UI/Toolkit/WindowController.h"

#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/ViewController.h"

WindowController::WindowController(QObject *parent) : QObject(parent) {}

WindowController::~WindowController()
{
    // The content (a long-lived controller) outlives this window.
    if (m_window)
        m_window->setContent(nullptr);
}

FramelessWindow *WindowController::window()
{
    if (!m_window) {
        // Stored before windowDidLoad() runs, so that hook can call window() or setContent()
        // without creating a second window.
        m_window = std::make_unique<FramelessWindow>();
        windowDidLoad();
    }
    return m_window.get();
}

QWidget *WindowController::content() const
{
    return m_window ? m_window->content() : nullptr;
}

void WindowController::setContent(QWidget *content)
{
    window()->setContent(content);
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
