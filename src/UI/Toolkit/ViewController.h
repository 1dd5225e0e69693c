// Base of every screen: a widget that is its own view, with the load and appear hooks the
// screens build on (viewDidLoad once, viewWillAppear/viewDidAppear each time it is shown).
#pragma once

#include <QWidget>

class ViewController : public QWidget
{
    Q_OBJECT
public:
    explicit ViewController(QWidget *parent = nullptr);

    // The controller's view (the controller itself), loaded on first use.
    QWidget *view();
    bool isViewLoaded() const { return m_loaded; }
    void loadViewIfNeeded();

Q_SIGNALS:
    void viewAppeared();

protected:
    // Builds the view's content; runs once, before the first appearance.
    virtual void viewDidLoad() {}
    // Refreshes the view from stored state; runs each time the view is about to be shown.
    virtual void viewWillAppear() {}
    // Runs after the view became visible.
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool m_loaded = false;
    bool m_loading = false;
};
