/*
 * Ties each setting of the address rotation to one declaration of key, default and bounds, and
 * reads and writes it through the user defaults under that key. Reads fall back to the declared
 * default. The bounds are applied by number() alone: setValue() stores what it is given, and
 * value() returns what is stored.
 */
#include "Storage/RotationSettings.h"

#include "Storage/UserDefaults.h"

#include <QtGlobal>

namespace {
struct Declaration
{
    const char *key;
    QVariant defaultValue;
    int minimum; // numbers only
    int maximum;
};

Declaration declarationOf(RotationSettings::Setting setting)
{
    using S = RotationSettings::Setting;
    switch (setting) {
    case S::Pool:
        return {"Rotation/Pool", QStringLiteral("any"), 0, 0};
    case S::AvoidLast:
        return {"Rotation/AvoidLast", 1, 1, RotationSettings::MaximumAvoidLast};
    case S::AvoidMinutes:
        return {"Rotation/AvoidMinutes", 0, 0, RotationSettings::MaximumAvoidMinutes};
    case S::JitterSeconds:
        return {"Rotation/JitterSeconds", 0, 0, RotationSettings::MaximumJitterSeconds};
    }
    return {"", QVariant(), 0, 0};
}
} // namespace

QString RotationSettings::key(Setting setting)
{
    return QString::fromLatin1(declarationOf(setting).key);
}

QVariant RotationSettings::defaultValue(Setting setting)
{
    return declarationOf(setting).defaultValue;
}

QVariant RotationSettings::value(Setting setting)
{
    return UserDefaults::value(key(setting), defaultValue(setting));
}

int RotationSettings::number(Setting setting)
{
    const Declaration d = declarationOf(setting);
    bool ok = false;
    const int n = value(setting).toInt(&ok);
    // Bounds correct a number, the default replaces what is no number: for AvoidLast a stored 500
    // reads as 100 and 0 as 1.
    return ok ? qBound(d.minimum, n, d.maximum) : d.defaultValue.toInt();
}

bool RotationSettings::setValue(Setting setting, const QVariant &value)
{
    return UserDefaults::setValue(key(setting), value);
}
