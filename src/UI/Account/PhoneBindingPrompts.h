// How the phone-binding windows open and close: each runs as a 245 x 190 application-modal
// prompt centred on the main window, and closing one hands the focus back to the main window.
#pragma once

#include <QString>

class PhoneBindingPrompts
{
public:
    // Follow-up windows open this long after the window before them closed.
    static constexpr int FollowUpDelayMs = 500;

    // Opens the screen identifier of "Main" as a modal prompt over the main window; without a
    // main window nothing is shown. Returns when the prompt ends.
    static void showWindow(const QString &identifier);
    // Schedules showWindow after FollowUpDelayMs, on an owner that outlives the closing prompt.
    static void showWindowLater(const QString &identifier);
    // Ends the modal prompt and makes the main window key again.
    static void closeWindow();
};
