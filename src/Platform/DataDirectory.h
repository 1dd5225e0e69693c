// Where the client keeps its files: property lists, user defaults, the VPN profile.
#pragma once

#include <QString>

class DataDirectory
{
public:
    // --data-dir, else ORVANEIP_DATA_DIR, else the application's XDG data directory.
    static QString path();
    // Chooses the directory for this process (the command line's --data-dir); creates it.
    static void setPath(const QString &path);
};
