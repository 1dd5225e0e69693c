// Whether the user wants the tunnel up: set by a connect request, cleared by a user's
// disconnect (the screen, the tray, a log-out, the CLI). Kept in the user defaults, so that a
// disconnect made by one process (orvaneip-cli disconnect) is respected by the desktop client
// instead of being taken for a drop.
#pragma once

#include <QString>

class ConnectionIntent
{
public:
    static bool wanted();
    // False, with error naming the file, when the choice cannot be kept.
    static bool setWanted(bool wanted, QString *error = nullptr);
};
