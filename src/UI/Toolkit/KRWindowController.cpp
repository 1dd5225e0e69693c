/*
 * Creates its window on first need and forwards content and visibility to it. Setting content or
 * showing goes through window() and so creates it; reading the content or hiding does not.
 */
#include "UI/Toolkit/KRWindowController.h"

#include "UI/Toolkit/KRViewController.h"
#include "UI/Toolkit/KRWindow.h"

KRWindowController::KRWindowController(QObject *parent) : QObject(parent) {}

KRWindowController::~KRWindowController()
{
    // The content (a long-lived controller) outlives this window.
    if (m_window)
        m_window->setContentViewController(nullptr);
}

KRWindow *KRWindowController::window()
{
    if (!m_window) {
        // Stored before windowDidLoad runs, so an override can call window() and get this one
        // instead of creating another.
        m_window = std::make_unique<KRWindow>();
        windowDidLoad();
    }
    return m_window.get();
}

KRViewController *KRWindowController::contentViewController() const
{
    return m_window ? m_window->contentViewController() : nullptr;
}

void KRWindowController::setContentViewController(KRViewController *controller)
{
    window()->setContentViewController(controller);
}

void KRWindowController::showWindow()
{
    KRWindow *w = window();
    w->show();
    w->raise();
    w->activateWindow();
}

void KRWindowController::orderOut()
{
    if (m_window)
        m_window->hide();
}
