// The version of the operating system as the screens' system-dependent rules ask for it. Only
// macOS has the version numbers those rules compare; every other system reports none.
#pragma once

#include <QVersionNumber>

#include <optional>

class SystemVersion
{
public:
    // The running macOS version; none on Linux and every other system.
    static std::optional<QVersionNumber> macOSVersion();

    // True on macOS older than 10.12, where the system asks the user to type the VPN password
    // itself. Linux has no macOS version, so on this platform this is always false and the
    // connection screen's old-system password prompt never fires.
    static bool isOlderThanMacOS1012();

    // The comparison itself: major below 10, or major 10 with minor below 12.
    static bool isOlderThanMacOS1012(const QVersionNumber &version);
};
