// Whether the user wants the tunnel up: set by a connect request, cleared by a user's
// disconnect (the screen, the tray, a log-out, the CLI). Kept in the user defaults, so that a
// disconnect made by one process (orvaneip-cli disconnect) is respected by the desktop client
// instead of being taken for a drop.
#pragma once

class ConnectionIntent
{
public:
    static bool wanted();
    static void setWanted(bool wanted);
};
