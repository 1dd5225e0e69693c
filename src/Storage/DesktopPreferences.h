// The client's choices about living on the desktop (tray, start, reconnect, notifications),
// kept in the user defaults; each declares its key and default here.
#pragma once

#include <QString>

class DesktopPreferences
{
public:
    enum class Setting {
        CloseToTray,            // closing the main window keeps the client in the tray (on)
        StartMinimized,         // the client starts in the tray without a window (off)
        ConnectOnStart,         // after a remembered login, connect at once (off)
        ReconnectAutomatically, // after a drop, a resume or the network's return (on)
        NotifyConnected,        // "connected" with the new address (on)
        NotifyAddressChanged,   // the cycle changed the address (on)
        NotifyDropped,          // the tunnel dropped unexpectedly (on)
        NotifyNoTimeLeft,       // the account has no time left (on)
        CloseToTrayNoticeShown, // the one-time "still running in the tray" toast was shown
    };

    static bool value(Setting setting);
    // Written through at once; false when the user defaults could not be written.
    static bool setValue(Setting setting, bool on);
    static bool defaultValue(Setting setting);
    static QString key(Setting setting);
};
