#include "Storage/DesktopPreferences.h"

#include "Storage/UserDefaults.h"

namespace {
struct Declaration
{
    const char *key;
    bool defaultValue;
};

Declaration declarationOf(DesktopPreferences::Setting setting)
{
    using S = DesktopPreferences::Setting;
    switch (setting) {
    case S::CloseToTray:
        return {"Desktop/CloseToTray", true};
    case S::StartMinimized:
        return {"Desktop/StartMinimized", false};
    case S::ConnectOnStart:
        return {"Desktop/ConnectOnStart", false};
    case S::ReconnectAutomatically:
        return {"Desktop/ReconnectAutomatically", true};
    case S::NotifyConnected:
        return {"Notifications/Connected", true};
    case S::NotifyAddressChanged:
        return {"Notifications/AddressChanged", true};
    case S::NotifyDropped:
        return {"Notifications/Dropped", true};
    case S::NotifyNoTimeLeft:
        return {"Notifications/NoTimeLeft", true};
    case S::CloseToTrayNoticeShown:
        return {"Desktop/CloseToTrayNoticeShown", false};
    }
    return {"", false};
}
} // namespace

QString DesktopPreferences::key(Setting setting)
{
    return QString::fromLatin1(declarationOf(setting).key);
}

bool DesktopPreferences::defaultValue(Setting setting)
{
    return declarationOf(setting).defaultValue;
}

bool DesktopPreferences::value(Setting setting)
{
    return UserDefaults::value(key(setting), defaultValue(setting)).toBool();
}

bool DesktopPreferences::setValue(Setting setting, bool on)
{
    return UserDefaults::setValue(key(setting), on);
}
