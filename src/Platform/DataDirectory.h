// Where the client keeps its files: property lists, user defaults, the VPN profile.
#pragma once

#include <QString>

class DataDirectory
{
public:
    // --data-dir, else ORVANEIP_DATA_DIR, else the application's XDG data directory.
    static QString path();
    // The same folder without making it (for a reader that must change nothing).
    static QString location();
    // Chooses the directory for this process (the command line's --data-dir); creates it.
    static void setPath(const QString &path);
    // Why the client cannot keep its files in the directory (it cannot be made, is no folder,
    // or may not be written), naming it; empty when it can.
    static QString problem();
};
