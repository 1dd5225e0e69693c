// The service's exit lines: provinces, cities and 3000 lines on loopback addresses, generated
// from a seed, with paging, keyword search and a random pick.
#pragma once

#include "devservice/CatalogueLine.h"

#include <QList>
#include <QRandomGenerator>
#include <QStringList>

#include <optional>
#include <vector>

class LineCatalogue
{
public:
    static constexpr int kPageSize = 10;
    static constexpr int kLineCount = 3000;
    static constexpr int kSearchLimit = 100;

    struct Page
    {
        QList<const CatalogueLine *> lines;
        int total = 0;   // lines matching the filter
        int pageSum = 0; // pages of kPageSize
        int nowPage = 1;
    };

    explicit LineCatalogue(quint32 seed = 1);

    QStringList provinces() const;
    // Empty when the province is not known.
    QStringList cities(const QString &province) const;
    bool hasProvince(const QString &province) const;

    // Lines of one page (counted from 1); an empty province or city means no filter.
    Page page(const QString &province, const QString &city, int page) const;
    // Lines whose name, province, city, carrier or address contain the keyword, on one page
    // of at most kSearchLimit lines; with a page number, that page of kPageSize matches.
    Page search(const QString &keyword, std::optional<int> page = std::nullopt) const;

    const CatalogueLine *line(qint64 id) const;
    // Adds a line whose ping and tunnel address is address, like the first generated line.
    void addLine(const QString &address);
    const CatalogueLine *randomLine();
    const std::vector<CatalogueLine> &lines() const { return m_lines; }

private:
    struct Province
    {
        QString name;
        QStringList cities;
    };
    QList<Province> m_provinces;
    std::vector<CatalogueLine> m_lines;
    QRandomGenerator m_random;
};
