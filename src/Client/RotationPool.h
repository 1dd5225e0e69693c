// Draws the next line of an automatic change from the pool the user chose: the service's random
// line, a line of a province or a city (each line once before any comes again), the
// favourites or hand-picked lines one after the other, or a city's lines fastest first, by the
// delay measured when the pool was prepared. Lines come from the service's own answers.
#pragma once

#include "Client/RotationPoolChoice.h"
#include "Storage/SavedLine.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class FavouriteLines;
class LineLatencyCache;
struct RequestError;

class RotationPool : public QObject
{
    Q_OBJECT
public:
    // Why the pool has no line to give.
    struct Failure
    {
        enum Kind {
            Empty,     // the pool holds no line (no favourites, a city without lines)
            Refused,   // the service said no, or does not list a hand-picked line
            Transport, // no answer from the service
            Decoding,  // an answer without what the pool needs
        };
        Kind kind = Transport;
        QString message;
        QString code; // the service's code of a refusal
    };
    using Prepared = std::function<void(const std::optional<Failure> &failure)>;
    using Drawn = std::function<void(const SavedLine &line, const std::optional<Failure> &failure)>;

    // A province or city is read this many pages deep at most (ten lines a page).
    static constexpr int MaximumPages = 50;
    // The service's random line is asked again this often when it is the line in use.
    static constexpr int RandomRetries = 3;
    // A fastest pool waits this long beyond the echo time-out for the last delay.
    static constexpr int MeasureMarginMs = 500;

    // favourites: the store a favourites pool reads at every draw (it may change meanwhile).
    RotationPool(const RotationPoolChoice &choice, const FavouriteLines *favourites,
                 QObject *parent = nullptr);
    ~RotationPool() override;

    const RotationPoolChoice &choice() const { return m_choice; }
    // How many lines the pool holds, as far as known; -1 for the service's random line.
    int size() const;
    // The delays measured for a fastest pool, by ping address; none for other pools.
    std::optional<double> delayOf(const SavedLine &line) const;

    // Makes sure the pool has lines: each hand-picked address is one the service lists, a
    // province or city has lines, there is a favourite; a fastest pool measures its lines.
    void prepare(Prepared done);
    // The next line. avoid is the address of the line in use: it comes only when the pool
    // holds no other.
    void draw(const QString &avoid, Drawn drawn);

Q_SIGNALS:
    // A fastest pool could not measure the delays (no ICMP here); its lines keep the
    // service's order.
    void delaysUnavailable(const QString &why);

private:
    void prepareLines(int index, Prepared done);
    void preparePages(Prepared done);
    void collectCity(int page, Prepared done);
    void measure(Prepared done);
    void drawRandom(const QString &avoid, int attempt, Drawn drawn);
    void drawInOrder(const QList<SavedLine> &lines, const QString &avoid, Drawn drawn);
    void drawFromPages(const QString &avoid, int round, Drawn drawn);
    // Reads one page of the province or city into m_pages; then next, or done with a failure.
    void fetchPage(int page, std::function<void()> next,
                   std::function<void(const Failure &)> failed);
    bool pageHasUnused(int page, const QString &avoid) const;
    int pageCount() const;
    static Failure failureOf(const RequestError &error);

    RotationPoolChoice m_choice;
    QPointer<const FavouriteLines> m_favourites;
    QList<SavedLine> m_lines;            // hand-picked or fastest lines, in drawing order
    QMap<int, QList<SavedLine>> m_pages; // pages of a province or city read so far
    int m_pageSum = 0;                   // its pages, as the service counts them
    int m_total = -1;                    // its lines, as the service counts them
    QSet<QString> m_used;                // drawn in this round
    QString m_last;                      // the address drawn last from an ordered pool
    QHash<QString, double> m_delays;     // fastest: measured delays by ping address
    std::unique_ptr<LineLatencyCache> m_latency;
};
