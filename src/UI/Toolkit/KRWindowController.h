// Owns one top-level window and its set-up (windowDidLoad), like the window controllers the
// screens' storyboards name; the content controller is borrowed, never deleted with the window.
#pragma once

#include "UI/Toolkit/KRWindow.h"

#include <QObject>
#include <QPointer>

#include <memory>

class KRViewController;

class KRWindowController : public QObject
{
    Q_OBJECT
public:
    explicit KRWindowController(QObject *parent = nullptr);
    ~KRWindowController() override;

    // The window, created and set up (windowDidLoad) on first use.
    KRWindow *window();
    bool isWindowLoaded() const { return m_window != nullptr; }

    KRViewController *contentViewController() const;
    void setContentViewController(KRViewController *controller);

    // Brings the window to the front as the key window.
    void showWindow();
    // Hides the window without closing it.
    void orderOut();

protected:
    virtual void windowDidLoad() {}

private:
    std::unique_ptr<KRWindow> m_window;
};
