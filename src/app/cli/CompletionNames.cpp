/*
 * Keeps the names offered by shell completion in memory between a load in the constructor and a
 * save() to a JSON file. The setters and adders change just this object, so what they learn is
 * lost unless save() follows. list() answers one query by handing it to provinces(), cities() or
 * lines(). The last also reads the favourite and recent lines at that moment, and those are not
 * written to this file.
 */
#include "app/cli/CompletionNames.h"

#include "Platform/DataDirectory.h"
#include "Platform/SafeFile.h"
#include "Storage/FavouriteLines.h"
#include "Storage/RecentLines.h"
#include "app/cli/CliContext.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Anything but a non-empty string is dropped, and a value that is no array gives an empty list, so
// a damaged entry does not spoil the rest.
QStringList strings(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &v : value.toArray())
        if (v.isString() && !v.toString().isEmpty())
            out << v.toString();
    return out;
}

// Adds names not there yet, keeping the order of those there.
void merge(QStringList &into, const QStringList &names)
{
    // The target grows during the loop, so duplicates within names are dropped too.
    for (const QString &name : names)
        if (!name.isEmpty() && !into.contains(name))
            into << name;
}

} // namespace

QString CompletionNames::filePath()
{
    return DataDirectory::path() + QStringLiteral("/completion-names.json");
}

CompletionNames::CompletionNames()
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    // A damaged cache is only a poorer completion: it is read as far as it can be, and
    // replaced at the next save.
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    m_provinces = strings(o.value(QStringLiteral("provinces")));
    const QJsonObject cities = o.value(QStringLiteral("cities")).toObject();
    for (auto it = cities.begin(); it != cities.end(); ++it)
        m_cities.insert(it.key(), strings(it.value()));
    m_lines = strings(o.value(QStringLiteral("lines")));
}

void CompletionNames::setProvinces(const QStringList &names)
{
    m_provinces = names;
}

void CompletionNames::setCities(const QString &province, const QStringList &names)
{
    m_cities.insert(province, names);
    // A province known only through its cities is offered as a province as well, after those
    // already there.
    merge(m_provinces, {province});
}

void CompletionNames::addCities(const QString &province, const QStringList &names)
{
    // Without this, the operator[] below would create a city list under an empty name.
    if (province.isEmpty())
        return;
    merge(m_cities[province], names);
    merge(m_provinces, {province});
}

void CompletionNames::addLines(const QStringList &ipNums)
{
    // New lines go first and the old ones follow without repeats, so a line seen again moves to
    // the front: adding C, A to A, B gives C, A, B.
    QStringList newest;
    merge(newest, ipNums);
    merge(newest, m_lines);
    // The cut falls at the end of the list, on the lines seen longest ago.
    m_lines = newest.mid(0, MaximumLines);
}

void CompletionNames::save(const CliContext &ctx) const
{
    QJsonObject cities;
    for (auto it = m_cities.begin(); it != m_cities.end(); ++it)
        cities.insert(it.key(), QJsonArray::fromStringList(it.value()));
    const QJsonObject o{{QStringLiteral("provinces"), QJsonArray::fromStringList(m_provinces)},
                        {QStringLiteral("cities"), cities},
                        {QStringLiteral("lines"), QJsonArray::fromStringList(m_lines)}};
    QString error;
    if (!SafeFile::write(filePath(), QJsonDocument(o).toJson(QJsonDocument::Compact), &error) &&
        DataDirectory::problem().isEmpty())
        ctx.note(QStringLiteral("the names shell completion offers are not kept: %1").arg(error));
}

QStringList CompletionNames::cities(const QString &province) const
{
    // A known province without cities gives an empty list here; only an unknown one falls back to
    // the cities of all.
    if (m_cities.contains(province))
        return m_cities.value(province);
    QStringList all;
    // Cities come in the order of their provinces. The second loop adds those of provinces missing
    // from m_provinces, as a damaged file may leave them; QHash gives these no fixed order.
    for (const QString &p : m_provinces)
        merge(all, m_cities.value(p));
    for (auto it = m_cities.begin(); it != m_cities.end(); ++it)
        merge(all, it.value());
    return all;
}

QStringList CompletionNames::lines() const
{
    // A copy, so the favourites and recent lines added here never reach the saved list and may
    // take the result past MaximumLines.
    QStringList all = m_lines;
    QStringList kept;
    for (const SavedLine &line : FavouriteLines().lines())
        kept << line.ipNum;
    for (const RecentLines::Entry &entry : RecentLines().entries())
        kept << entry.line.ipNum;
    merge(all, kept);
    return all;
}

// For an unknown kind names is left untouched.
bool CompletionNames::list(const QString &kind, const QString &province, QStringList *names) const
{
    if (kind == QLatin1String("provinces"))
        *names = provinces();
    else if (kind == QLatin1String("cities"))
        *names = cities(province);
    else if (kind == QLatin1String("lines"))
        *names = lines();
    else
        return false;
    return true;
}
