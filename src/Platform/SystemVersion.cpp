/*
 * Reads the running macOS version, if there is one, and compares versions against 10.12.
 */
#include "Platform/SystemVersion.h"

#include <QOperatingSystemVersion>

std::optional<QVersionNumber> SystemVersion::macOSVersion()
{
    const QOperatingSystemVersion running = QOperatingSystemVersion::current();
    if (running.type() != QOperatingSystemVersion::MacOS)
        return std::nullopt;
    // Qt reports an unknown minor or micro number as -1, which becomes 0 here.
    return QVersionNumber(running.majorVersion(), qMax(running.minorVersion(), 0),
                          qMax(running.microVersion(), 0));
}

bool SystemVersion::isOlderThanMacOS1012()
{
    const std::optional<QVersionNumber> version = macOSVersion();
    return version && isOlderThanMacOS1012(*version);
}

bool SystemVersion::isOlderThanMacOS1012(const QVersionNumber &version)
{
    const int major = version.majorVersion();
    // 10.11 gives true; 10.12 and 11.0 give false.
    return major < 10 || (major == 10 && version.minorVersion() < 12);
}
