// The service's exit lines: provinces, cities and 3000 lines on loopback addresses, generated
// from a seed, with paging, keyword search and a random pick; or exactly the lines an operator
// names (real VPN servers), each dressed in a generated line's place and figures.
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

    // A line an operator serves: the address its tunnel connects to (and its ping target), and
    // the name shown for it (a generated one when empty).
    struct ServedLine
    {
        QString address;
        QString name;
    };

    explicit LineCatalogue(quint32 seed = 1);

    // The lines of a lines file: one a row, its address and an optional name after a blank;
    // empty rows and rows starting with '#' are skipped. Nothing, with error set, when a row
    // holds no IP address, an address repeats, or no line is left.
    static std::optional<QList<ServedLine>> parseServedLines(const QString &text, QString *error);

    // Serves exactly these lines from now on: the generated ones go, and the provinces and
    // cities are those of the lines kept. At least one line.
    void serveOnly(const QList<ServedLine> &lines);
    bool servesOnlyGivenLines() const { return m_given; }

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
    // A lightly loaded line. Among lines an operator gave, the next one in turn that is not
    // the line the caller's request came through (its address is the line's): a rotation
    // always moves to another server.
    const CatalogueLine *randomLine(const QString &callerAddress = QString());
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
    bool m_given = false;
    size_t m_nextGiven = 0;
};
