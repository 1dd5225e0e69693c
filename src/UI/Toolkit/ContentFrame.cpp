/*
 * Switches between views in a stack whose first page is an empty widget, so that showing nothing
 * is a page of its own, which contentView reports as null.
 */
#include "UI/Toolkit/ContentFrame.h"

#include <QStackedLayout>

ContentFrame::ContentFrame(QWidget *parent)
    : QWidget(parent), m_stack(new QStackedLayout(this)), m_empty(new QWidget(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_empty);
}

QWidget *ContentFrame::contentView() const
{
    QWidget *current = m_stack->currentWidget();
    return current == m_empty ? nullptr : current;
}

void ContentFrame::setContentView(QWidget *view)
{
    if (!view) {
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    // A view seen before is only brought forward, not added again.
    if (m_stack->indexOf(view) < 0)
        m_stack->addWidget(view);
    m_stack->setCurrentWidget(view);
}
