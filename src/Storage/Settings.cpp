#include "Storage/Settings.h"

#include "Platform/DataDirectory.h"
#include "Storage/PreferencesFile.h"
#include "Storage/PropertyListFile.h"

#include <QFile>
#include <QUuid>
#include <QtGlobal>

#include <limits>

namespace {

enum class Where {
    Preferences,  // a key of the preferences file
    PropertyList, // a property-list file of its own, holding the one key
};

enum class Type { Text, Flag, Number, Map };

struct Declaration
{
    Where where;
    const char *name; // as earlier clients stored it: keep the spelling
    Type type;
    QVariant defaultValue;
    int minimum = 0; // numbers only
    int maximum = 0;
};

Declaration declarationOf(Settings::Key key)
{
    using S = Settings;
    constexpr Where P = Where::Preferences;
    constexpr Where L = Where::PropertyList;
    const QVariant none = QString();
    switch (key) {
    case S::Uid:
        return {L, "uid", Type::Text, none};
    case S::UserName:
        return {L, "username", Type::Text, none};
    case S::WeChatName:
        return {L, "wechatname", Type::Text, none};
    case S::Phone:
        return {L, "phone", Type::Text, none};
    case S::RememberPassword:
        return {L, "isAutoLogin", Type::Flag, false};
    case S::ChosenLineAddress:
        return {L, "ChosedIP", Type::Text, none};
    case S::ChosenLineName:
        return {L, "ChoseIPName", Type::Text, none};
    case S::AutoConnect:
        return {P, "ISAUTOCONNECT", Type::Flag, false};
    case S::CycleSeconds:
        return {P, "CIRCELTIME", Type::Number, 10, 10, std::numeric_limits<int>::max()};
    case S::ConnectionWanted:
        return {P, "Connection/Wanted", Type::Flag, false};
    case S::LeakProtection:
        return {P, "LeakProtection", Type::Text, none};
    case S::LeakProtectionAllowLan:
        return {P, "LeakProtectionAllowLan", Type::Flag, true};
    case S::LeakProtectionServiceHosts:
        return {P, "LeakProtectionServiceHosts", Type::Map, QVariantMap()};
    case S::InstallationId:
        return {P, "uuid", Type::Text, none};
    case S::Language:
        return {P, "language", Type::Text, none};
    case S::CloseToTray:
        return {P, "Desktop/CloseToTray", Type::Flag, true};
    case S::StartMinimized:
        return {P, "Desktop/StartMinimized", Type::Flag, false};
    case S::ConnectOnStart:
        return {P, "Desktop/ConnectOnStart", Type::Flag, false};
    case S::ReconnectAutomatically:
        return {P, "Desktop/ReconnectAutomatically", Type::Flag, true};
    case S::NotifyConnected:
        return {P, "Notifications/Connected", Type::Flag, true};
    case S::NotifyAddressChanged:
        return {P, "Notifications/AddressChanged", Type::Flag, true};
    case S::NotifyDropped:
        return {P, "Notifications/Dropped", Type::Flag, true};
    case S::NotifyNoTimeLeft:
        return {P, "Notifications/NoTimeLeft", Type::Flag, true};
    case S::CloseToTrayNoticeShown:
        return {P, "Desktop/CloseToTrayNoticeShown", Type::Flag, false};
    case S::RotationPool:
        return {P, "Rotation/Pool", Type::Text, QStringLiteral("any")};
    case S::RotationAvoidLast:
        return {P, "Rotation/AvoidLast", Type::Number, 1, 1, 100};
    case S::RotationAvoidMinutes:
        return {P, "Rotation/AvoidMinutes", Type::Number, 0, 0, 7 * 24 * 60};
    case S::RotationJitterSeconds:
        return {P, "Rotation/JitterSeconds", Type::Number, 0, 0, 3600};
    }
    return {P, "", Type::Text, none};
}

QString propertyListFileOf(const Declaration &d)
{
    return DataDirectory::path() + QLatin1Char('/') + QString::fromLatin1(d.name) +
           QStringLiteral(".plist");
}

// Where earlier clients kept the same file: "Documents" + name + ".plist" (a path joined
// without its separator). Read while no file of the new name exists; removed once the field is
// written again.
QString legacyPropertyListFileOf(const Declaration &d)
{
    return DataDirectory::path() + QStringLiteral("/Documents") + QString::fromLatin1(d.name) +
           QStringLiteral(".plist");
}

// The file a field is read from: the new one, also a damaged one (the old holds an older value).
QString readablePropertyListFileOf(const Declaration &d)
{
    const QString path = propertyListFileOf(d);
    return QFile::exists(path) ? path : legacyPropertyListFileOf(d);
}

// The value as stored, before defaults and bounds; invalid when there is none.
QVariant storedValue(const Declaration &d)
{
    if (d.where == Where::Preferences)
        return PreferencesFile::value(QString::fromLatin1(d.name));
    const std::optional<QVariantMap> dictionary =
        PropertyListFile(readablePropertyListFileOf(d)).readDictionary();
    const QString name = QString::fromLatin1(d.name);
    // An unreadable file, another key or a value that is no text reads as no value.
    if (!dictionary || !dictionary->contains(name))
        return QVariant();
    const QVariant value = dictionary->value(name);
    if (value.typeId() != QMetaType::QString)
        return QVariant();
    // A flag in a property list is the text "1" (on) or anything else (off).
    if (d.type == Type::Flag)
        return value.toString() == QLatin1String("1");
    return value;
}

} // namespace

Settings &Settings::instance()
{
    static Settings settings;
    static const bool watching = [] {
        PreferencesFile::setSetAsideHandler([](const QString &path, const QString &aside) {
            Q_EMIT settings.preferencesSetAside(path, aside);
        });
        return true;
    }();
    Q_UNUSED(watching)
    return settings;
}

QVariant Settings::value(Key key)
{
    instance(); // a damaged file found by this read is signalled
    const Declaration d = declarationOf(key);
    const QVariant stored = storedValue(d);
    if (!stored.isValid())
        return d.defaultValue;
    switch (d.type) {
    case Type::Text:
        return stored.toString();
    case Type::Flag:
        return stored.toBool();
    case Type::Map:
        return stored.toMap();
    case Type::Number: {
        bool ok = false;
        const int n = stored.toInt(&ok);
        return ok ? qBound(d.minimum, n, d.maximum) : d.defaultValue;
    }
    }
    return d.defaultValue;
}

QString Settings::text(Key key)
{
    return value(key).toString();
}

bool Settings::isOn(Key key)
{
    return value(key).toBool();
}

int Settings::number(Key key)
{
    return value(key).toInt();
}

bool Settings::contains(Key key)
{
    instance();
    return storedValue(declarationOf(key)).isValid();
}

QVariant Settings::defaultValue(Key key)
{
    return declarationOf(key).defaultValue;
}

int Settings::minimum(Key key)
{
    return declarationOf(key).minimum;
}

int Settings::maximum(Key key)
{
    return declarationOf(key).maximum;
}

QString Settings::storedName(Key key)
{
    return QString::fromLatin1(declarationOf(key).name);
}

QString Settings::propertyListPath(Key key)
{
    const Declaration d = declarationOf(key);
    return d.where == Where::PropertyList ? propertyListFileOf(d) : QString();
}

bool Settings::setValue(Key key, const QVariant &value, QString *error)
{
    instance();
    const Declaration d = declarationOf(key);
    if (d.where == Where::Preferences) {
        if (PreferencesFile::setValue(QString::fromLatin1(d.name), value))
            return true;
        if (error)
            *error = QStringLiteral("cannot write %1").arg(PreferencesFile::filePath());
        return false;
    }
    const QString text = d.type == Type::Flag
                             ? (value.toBool() ? QStringLiteral("1") : QStringLiteral("0"))
                             : value.toString();
    if (!PropertyListFile(propertyListFileOf(d))
             .writeDictionary({{QString::fromLatin1(d.name), text}}, error))
        return false;
    QFile::remove(legacyPropertyListFileOf(d));
    return true;
}

bool Settings::remove(Key key)
{
    instance();
    const Declaration d = declarationOf(key);
    if (d.where == Where::Preferences)
        return PreferencesFile::remove(QString::fromLatin1(d.name));
    bool removed = true;
    for (const QString &path : {propertyListFileOf(d), legacyPropertyListFileOf(d)})
        removed = (!QFile::exists(path) || QFile::remove(path)) && removed;
    return removed;
}

QString Settings::installationId()
{
    // Kept in memory as well, so the identifier stays the same for this run even when the
    // data directory cannot be written.
    static QString id;
    if (!id.isEmpty())
        return id;
    id = text(InstallationId);
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        setValue(InstallationId, id);
    }
    return id;
}
