// A frame that shows one view at a time; views switched away stay alive with their state.
#pragma once

#include <QWidget>

class QStackedLayout;

class ContentFrame : public QWidget
{
    Q_OBJECT
public:
    explicit ContentFrame(QWidget *parent = nullptr);

    QWidget *contentView() const;
    // Shows view (nullptr shows nothing); the view becomes a child of the box.
    void setContentView(QWidget *view);

private:
    QStackedLayout *m_stack;
    QWidget *m_empty;
};
