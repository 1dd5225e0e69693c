// Which lines the automatic change draws its next line from, and the text that names the
// choice in the settings and on the command line: "any", "province:P", "city:C" (or
// "city:P/C"), "favourites", "lines:A,B,…" (line addresses) or "fastest:C" (or "fastest:P/C").
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class RotationPoolChoice
{
    Q_GADGET
public:
    enum class Kind {
        Any,        // the line the service picks at random
        Province,   // a line of one province
        City,       // a line of one city
        Favourites, // the starred lines, one after the other
        Lines,      // lines picked by hand, one after the other
        Fastest,    // the lines of one city, the lowest measured delay first
    };
    Q_ENUM(Kind)

    Kind kind = Kind::Any;
    QString province;  // Province; City and Fastest when given
    QString city;      // City, Fastest
    QStringList lines; // Lines: the lines' addresses (ip_num), in the order given

    static RotationPoolChoice any() { return RotationPoolChoice(); }
    static RotationPoolChoice inProvince(const QString &province);
    static RotationPoolChoice inCity(const QString &city, const QString &province = QString());
    static RotationPoolChoice favourites();
    static RotationPoolChoice ofLines(const QStringList &lines);
    static RotationPoolChoice fastestIn(const QString &city, const QString &province = QString());

    // Whether the lines come one after the other in a known order (favourites, lines) rather
    // than drawn from what the service lists.
    bool isOrdered() const { return kind == Kind::Favourites || kind == Kind::Lines; }

    QString toText() const;
    // Nothing, with error set, for a text that names no pool.
    static std::optional<RotationPoolChoice> fromText(const QString &text,
                                                      QString *error = nullptr);

    bool operator==(const RotationPoolChoice &other) const;
    bool operator!=(const RotationPoolChoice &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(RotationPoolChoice)
