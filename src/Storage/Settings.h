// Everything the client keeps between runs except secrets and the line lists: one store keyed
// by an enum. Each key declares its type, default and bounds, and where it lives under which
// name: the preferences file, or for the account's fields a property-list file each, under the
// names earlier clients wrote, so their files still load.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

class Settings : public QObject
{
    Q_OBJECT
public:
    enum Key {
        // The account of the last login, one property-list file each.
        Uid,               // text: the account's id
        UserName,          // text: the name of the last password login
        WeChatName,        // text: the name of the last WeChat login
        Phone,             // text: the bound phone number, empty when none
        RememberPassword,  // flag: log in again at start with the kept password (off)
        ChosenLineAddress, // text: the ip_num of the line the user chose
        ChosenLineName,    // text: that line's city; empty means no line is chosen
        // The connection.
        AutoConnect,                // flag: change the address on a cycle (off)
        CycleSeconds,               // number: the cycle's length, at least 10 (10)
        ConnectionWanted,           // flag: the user wants a tunnel up (off)
        LeakProtection,             // text: "on", "off", or empty for the default
        LeakProtectionAllowLan,     // flag: the local network stays reachable (on)
        LeakProtectionServiceHosts, // map: host -> {"addresses": [...], "ports": [...]}
        InstallationId,             // text: made once (installationId()), the same ever after
        Language,                   // text: the screens' language code, empty for the system's
        // Living on the desktop.
        CloseToTray,            // flag: closing the main window keeps the client in the tray (on)
        StartMinimized,         // flag: the client starts in the tray without a window (off)
        ConnectOnStart,         // flag: after a remembered login, connect at once (off)
        ReconnectAutomatically, // flag: after a drop, a resume or the network's return (on)
        NotifyConnected,        // flag: "connected" with the new address (on)
        NotifyAddressChanged,   // flag: the cycle changed the address (on)
        NotifyDropped,          // flag: the tunnel dropped unexpectedly (on)
        NotifyNoTimeLeft,       // flag: the account has no time left (on)
        CloseToTrayNoticeShown, // flag: the one-time "still running in the tray" toast was shown
        // How the automatic change of address draws its lines and spaces its changes.
        RotationPool,          // text: which lines the cycle draws from ("any", "city:太原", …)
        RotationAvoidLast,     // number 1-100: an address is not taken again within this many
        RotationAvoidMinutes,  // number 0-10080: nor within this many minutes (0: no limit)
        RotationJitterSeconds, // number 0-3600: each cycle is its length ± up to this many
    };
    Q_ENUM(Key)

    // The object that signals the store's events.
    static Settings &instance();

    // The stored value, or the default when there is none (or, for a number, the nearest
    // bound when it lies outside them).
    static QVariant value(Key key);
    static QString text(Key key);
    static bool isOn(Key key);
    static int number(Key key);
    static bool contains(Key key);
    static QVariant defaultValue(Key key);
    // The bounds of a number.
    static int minimum(Key key);
    static int maximum(Key key);
    // The name the value is stored under (an INI key, or the property list's key and file).
    static QString storedName(Key key);
    // Where a key kept in a property-list file of its own lies (its name and ".plist" in the
    // data directory; earlier clients' "Documents<name>.plist" is still read); empty for the
    // others.
    static QString propertyListPath(Key key);

    // Written through at once; false, with error set when given, when it could not be written.
    static bool setValue(Key key, const QVariant &value, QString *error = nullptr);
    static bool remove(Key key);

    // The installation identifier: made and kept on first use, the same ever after (for this
    // run even when it cannot be written).
    static QString installationId();

Q_SIGNALS:
    // The preferences file could not be read and was moved to aside (empty: it could not be
    // moved); the store goes on with defaults.
    void preferencesSetAside(const QString &path, const QString &aside);

private:
    Settings() = default;
};
