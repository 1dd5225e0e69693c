// Owns one top-level window and its set-up (windowDidLoad), like the window controllers the
// screens' storyboards name; the content controller is borrowed, never deleted with the window.
#pragma once

#include "UI/Toolkit/FramelessWindow.h"

#include <QObject>
#include <QPointer>

#include <memory>

class ViewController;

class WindowController : public QObject
{
    Q_OBJECT
public:
    explicit WindowController(QObject *parent = nullptr);
    ~WindowController() override;

    // The window, created and set up (windowDidLoad) on first use.
    FramelessWindow *window();
    bool isWindowLoaded() const { return m_window != nullptr; }

    QWidget *content() const;
    void setContent(QWidget *content);

    // Brings the window to the front as the key window.
    void showWindow();
    // Hides the window without closing it.
    void orderOut();

protected:
    virtual void windowDidLoad() {}

private:
    std::unique_ptr<FramelessWindow> m_window;
};
