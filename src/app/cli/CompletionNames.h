// The names shell completion offers for a command's values: the provinces, each province's
// cities and the lines (ip_num) that the listing commands last saw, kept in
// completion-names.json in the data directory, so that completing never waits for the service.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class CliContext;

class CompletionNames
{
public:
    // The most lines kept, the newest first: far more than pages a person looks through.
    static constexpr int MaximumLines = 2000;

    // The names kept in the data directory in use (nothing when there are none yet).
    CompletionNames();

    // What the service listed: the provinces and a province's cities replace those kept;
    // cities and lines seen in passing (a page of lines) are added to them.
    void setProvinces(const QStringList &names);
    void setCities(const QString &province, const QStringList &names);
    void addCities(const QString &province, const QStringList &names);
    void addLines(const QStringList &ipNums);

    // Keeps the names; a file that cannot be written is said in a note (unless the data
    // directory's state was said already): completion is the poorer, the command goes on.
    void save(const CliContext &ctx) const;

    QStringList provinces() const { return m_provinces; }
    // The cities of province, or of every province when it is empty or unknown.
    QStringList cities(const QString &province) const;
    // The lines seen, then the favourites and the recent lines not among them.
    QStringList lines() const;

    // The names of a kind for `orvaneip-cli __complete KIND [PROVINCE]`: "provinces",
    // "cities" or "lines"; false for any other kind.
    bool list(const QString &kind, const QString &province, QStringList *names) const;

    static QString filePath();

private:
    QStringList m_provinces;
    QHash<QString, QStringList> m_cities;
    QStringList m_lines;
};
