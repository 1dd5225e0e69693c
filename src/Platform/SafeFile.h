// Replaces a file as a whole or not at all: the new contents are written beside it, flushed,
// checked and synced to the disk before they take its place. On a full disk the old file stays.
#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

class SafeFile
{
public:
    // Only the owner may read or write what the client stores.
    static constexpr QFileDevice::Permissions OwnerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner;

    // Writes bytes as path with the given permissions. On failure the file at path is
    // unchanged and error (when given) says what went wrong, naming the file. A file that
    // already holds exactly these bytes with these permissions is left as it is: each sync
    // costs milliseconds, and a connect or a login stores mostly what is there.
    static bool write(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                      QFileDevice::Permissions permissions = OwnerOnly);
};
