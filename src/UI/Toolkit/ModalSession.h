// Application-modal windows run in a nested event loop on the main thread until their content
// stops the session, like the modal prompts of the main window.
#pragma once

class QWidget;

class ModalSession
{
public:
    // Shows window application-modal and returns when stopModal() ends this session; the
    // window is hidden afterwards. Returns the code given to stopModal().
    static int runModalForWindow(QWidget *window);
    // Ends the innermost session (nothing happens when none runs).
    static void stopModal(int code = 0);
    static bool isRunning();
    static QWidget *modalWindow();
};
