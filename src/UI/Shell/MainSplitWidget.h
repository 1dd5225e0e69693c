// Keeps the items of the main window's split: the screens the menu collapse leaves standing.
#pragma once

#include "UI/Toolkit/ViewController.h"

#include <QList>
#include <QPointer>

class MainSplitWidget : public ViewController
{
    Q_OBJECT
public:
    explicit MainSplitWidget(QWidget *parent = nullptr);

    QList<QPointer<QWidget>> splitViewItems() const { return m_items; }
    // Replaces the items; the screens stay where they are shown.
    void setSplitViewItems(const QList<QPointer<QWidget>> &items) { m_items = items; }

private:
    QList<QPointer<QWidget>> m_items;
};
