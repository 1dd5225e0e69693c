// How the phone-binding windows open and close: each runs as a 245 x 190 application-modal
// prompt centred on the main window, and closing one hands the focus back to the main window.
#pragma once

#include <functional>

class QWidget;

class PhoneBindingPrompts
{
public:
    // Makes the content of a prompt (parentless; the prompt takes it).
    using Make = std::function<QWidget *()>;

    // Follow-up windows open this long after the window before them closed.
    static constexpr int FollowUpDelayMs = 500;

    // Opens Prompt as a modal prompt over the main window; without a main window nothing is
    // shown. Returns when the prompt ends.
    template <typename Prompt> static void show()
    {
        showWindow([] { return new Prompt; });
    }
    // Opens Prompt after FollowUpDelayMs, on an owner that outlives the closing prompt.
    template <typename Prompt> static void showLater()
    {
        showWindowLater([] { return new Prompt; });
    }
    static void showWindow(const Make &make);
    static void showWindowLater(Make make);
    // Ends the modal prompt and makes the main window key again.
    static void closeWindow();
};
