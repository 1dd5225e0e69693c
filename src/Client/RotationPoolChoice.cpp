/*
 * Builds pool choices and converts them to and from their text. fromText is where input is
 * checked; it then uses the same factory functions as other callers, which store what they are
 * given. toText writes the words fromText reads, so a choice that came from fromText survives the
 * way to text and back unchanged.
 */
#include "Client/RotationPoolChoice.h"

namespace {
// "P/C" or "C": the place of a city pool.
void splitPlace(const QString &place, QString *province, QString *city)
{
    // Splits at the first slash, so "P/C/D" gives province "P" and city "C/D".
    const qsizetype slash = place.indexOf(QLatin1Char('/'));
    // The province is left untouched here; the caller passes it in empty.
    if (slash < 0) {
        *city = place.trimmed();
        return;
    }
    *province = place.left(slash).trimmed();
    *city = place.mid(slash + 1).trimmed();
}

// The reverse of splitPlace: without a province no slash is written.
QString placeText(const QString &province, const QString &city)
{
    return province.isEmpty() ? city : province + QLatin1Char('/') + city;
}
} // namespace

RotationPoolChoice RotationPoolChoice::inProvince(const QString &province)
{
    RotationPoolChoice c;
    c.kind = Kind::Province;
    c.province = province;
    return c;
}

RotationPoolChoice RotationPoolChoice::inCity(const QString &city, const QString &province)
{
    RotationPoolChoice c;
    c.kind = Kind::City;
    c.city = city;
    c.province = province;
    return c;
}

RotationPoolChoice RotationPoolChoice::favourites()
{
    RotationPoolChoice c;
    c.kind = Kind::Favourites;
    return c;
}

RotationPoolChoice RotationPoolChoice::ofLines(const QStringList &lines)
{
    RotationPoolChoice c;
    c.kind = Kind::Lines;
    c.lines = lines;
    return c;
}

RotationPoolChoice RotationPoolChoice::fastestIn(const QString &city, const QString &province)
{
    RotationPoolChoice c = inCity(city, province);
    c.kind = Kind::Fastest;
    return c;
}

// Writes the fields as they are, without checking them: a place or list fromText would refuse is
// still written out.
QString RotationPoolChoice::toText() const
{
    switch (kind) {
    case Kind::Any:
        return QStringLiteral("any");
    case Kind::Province:
        return QStringLiteral("province:") + province;
    case Kind::City:
        return QStringLiteral("city:") + placeText(province, city);
    case Kind::Favourites:
        return QStringLiteral("favourites");
    case Kind::Lines:
        return QStringLiteral("lines:") + lines.join(QLatin1Char(','));
    case Kind::Fastest:
        return QStringLiteral("fastest:") + placeText(province, city);
    }
    return QString();
}

std::optional<RotationPoolChoice> RotationPoolChoice::fromText(const QString &text, QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<RotationPoolChoice> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QString t = text.trimmed();
    // Only the first colon separates; later ones belong to the value. " city : P/C " gives the
    // word "city" and the value "P/C". Words are compared case-sensitively.
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    const QString word = (colon < 0 ? t : t.left(colon)).trimmed();
    const QString value = colon < 0 ? QString() : t.mid(colon + 1).trimmed();
    if (word == QLatin1String("any") || word == QLatin1String("favourites")) {
        // Tests for the colon, not the value, so "any:" is refused too.
        if (colon >= 0)
            return fail(QStringLiteral("the pool '%1' takes no value").arg(word));
        return word == QLatin1String("any") ? any() : favourites();
    }
    if (word == QLatin1String("province")) {
        if (value.isEmpty() || value.contains(QLatin1Char('/')))
            return fail(QStringLiteral("province:P needs the name of one province"));
        return inProvince(value);
    }
    if (word == QLatin1String("city") || word == QLatin1String("fastest")) {
        QString province;
        QString city;
        splitPlace(value, &province, &city);
        // "P/" fails for want of a city and "/C" for want of a province, while plain "C" passes.
        if (city.isEmpty() || (value.contains(QLatin1Char('/')) && province.isEmpty()))
            return fail(QStringLiteral("%1:C needs a city (or PROVINCE/CITY)").arg(word));
        return word == QLatin1String("city") ? inCity(city, province) : fastestIn(city, province);
    }
    if (word == QLatin1String("lines")) {
        QStringList lines;
        // Splitting an empty value gives one empty part, so "lines:" is refused just like
        // "lines:A,,B".
        for (const QString &part : value.split(QLatin1Char(','))) {
            const QString line = part.trimmed();
            if (line.isEmpty())
                return fail(QStringLiteral("lines:A,B,… needs the lines' addresses (ip_num, "
                                           "see 'lines'), none of them empty"));
            // Repeats are dropped and the first place kept: "A,B,A" becomes A, B.
            if (!lines.contains(line))
                lines << line;
        }
        return ofLines(lines);
    }
    return fail(QStringLiteral("'%1' is no pool: any, province:P, city:C, favourites, "
                               "lines:A,B,… or fastest:C")
                    .arg(t));
}

bool RotationPoolChoice::operator==(const RotationPoolChoice &other) const
{
    // Compares every field, whatever the kind, and the order of the lines counts.
    return kind == other.kind && province == other.province && city == other.city &&
           lines == other.lines;
}
