// The application's start and end: opens the login window first and ends the program when
// the login window is closed. A running tunnel is left up when the program ends.
#pragma once

#include <QObject>

class AppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);

    // Shows the login window, the first window of the program.
    void applicationDidFinishLaunching();
    // Nothing: the tunnel is not stopped when the program ends.
    void applicationWillTerminate() {}
    // Ends the program.
    static void closeWindow();
};
