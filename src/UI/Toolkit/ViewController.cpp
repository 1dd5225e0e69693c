/*
 * Turns show and hide events into the hooks of a screen. The first view() or show loads the
 * content; each show that the program itself causes runs viewWillAppear() and later
 * viewDidAppear().
 */
#include "UI/Toolkit/ViewController.h"

#include <QPointer>
#include <QShowEvent>
#include <QTimer>

ViewController::ViewController(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
}

QWidget *ViewController::view()
{
    loadViewIfNeeded();
    return this;
}

void ViewController::loadViewIfNeeded()
{
    // m_loading keeps a viewDidLoad() that calls view() from starting itself again.
    if (m_loaded || m_loading)
        return;
    m_loading = true;
    viewDidLoad();
    m_loading = false;
    m_loaded = true;
}

void ViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the task bar is not a new appearance.
    if (event->spontaneous())
        return;
    loadViewIfNeeded();
    viewWillAppear();
    // Waits for the event loop; a screen hidden or deleted by then gets no viewDidAppear().
    QTimer::singleShot(0, this, [self = QPointer<ViewController>(this)] {
        if (self && self->isVisible()) {
            self->viewDidAppear();
            Q_EMIT self->viewAppeared();
        }
    });
}

void ViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        viewWillDisappear();
}
