// How the automatic change of address draws its lines and spaces its changes: the pool, the
// repeat rule and the jitter, kept in the user defaults; each declares its key and default here.
#pragma once

#include <QString>
#include <QVariant>

class RotationSettings
{
public:
    enum class Setting {
        Pool,          // text: which lines the cycle draws from ("any", "city:太原", …)
        AvoidLast,     // int: an address is not taken again within this many (1: in a row)
        AvoidMinutes,  // int: nor within this many minutes (0: no limit by time)
        JitterSeconds, // int: each cycle is its length ± up to this many seconds
    };

    // The bounds of the numbers; a stored value outside them reads as the nearest bound.
    static constexpr int MaximumAvoidLast = 100;
    static constexpr int MaximumAvoidMinutes = 7 * 24 * 60;
    static constexpr int MaximumJitterSeconds = 3600;

    static QVariant value(Setting setting);
    static int number(Setting setting);
    // Written through at once; false when the user defaults could not be written.
    static bool setValue(Setting setting, const QVariant &value);
    static QVariant defaultValue(Setting setting);
    static QString key(Setting setting);
};
