/*
 * Shows one page at a time from a stack that starts with an empty widget standing for no content.
 * Pages stay in the stack when another is shown, so returning to one only switches the current
 * page.
 */
#include "UI/Toolkit/KRBox.h"

#include "UI/Toolkit/KRViewController.h"

#include <QStackedLayout>

KRBox::KRBox(QWidget *parent)
    : QWidget(parent), m_stack(new QStackedLayout(this)), m_empty(new QWidget(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_empty);
}

QWidget *KRBox::contentView() const
{
    QWidget *current = m_stack->currentWidget();
    return current == m_empty ? nullptr : current;
}

void KRBox::setContentView(QWidget *view)
{
    if (!view) {
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    if (m_stack->indexOf(view) < 0)
        m_stack->addWidget(view);
    m_stack->setCurrentWidget(view);
}

void KRBox::displayViewController(KRViewController *controller)
{
    // A null controller leaves the current page up, whereas setContentView(nullptr) switches to
    // the empty one.
    if (!controller || contentView() == controller)
        return;
    setContentView(controller->view());
}
