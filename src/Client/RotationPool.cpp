/*
 * Fills a pool in prepare and hands out one line per draw, passing results to callbacks that may
 * run before the call returns or later, from a network answer. For hand-picked and fastest pools
 * prepare fills m_lines; for a province or city it reads the first page into m_pages and later
 * draws fetch more. Those kinds therefore need a successful prepare before the first draw, while
 * favourites are read from their store and the random line from the service. m_last and m_used
 * carry the position from one draw to the next. Success handlers check a QPointer first, so an
 * answer that outlives the pool is dropped.
 */
#include "Client/RotationPool.h"

#include "Client/LineClient.h"
#include "Client/LineRecords.h"
#include "Network/RequestError.h"
#include "Ping/LineLatencyCache.h"
#include "Storage/FavouriteLines.h"

#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

namespace {

using Failure = RotationPool::Failure;

// Only a refusal reported by the service passes a code; the failures the pool finds itself leave
// it empty.
Failure failure(Failure::Kind kind, const QString &message, const QString &code = QString())
{
    return Failure{kind, message, code};
}

// For messages: province P with city C gives "P/C", a city without a province just "C".
QString placeOf(const RotationPoolChoice &choice)
{
    if (choice.kind == RotationPoolChoice::Kind::Province)
        return choice.province;
    return choice.province.isEmpty() ? choice.city
                                     : choice.province + QLatin1Char('/') + choice.city;
}

// Gives 0 to bound - 1. The bound must be positive, because callers use the result as a list
// index.
int randomBelow(int bound)
{
    return int(QRandomGenerator::global()->bounded(quint32(bound)));
}

} // namespace

RotationPool::RotationPool(const RotationPoolChoice &choice, const FavouriteLines *favourites,
                           QObject *parent)
    : QObject(parent), m_choice(choice), m_favourites(favourites)
{}

RotationPool::~RotationPool() = default;

// Whatever is not a decoding error counts as a transport failure.
RotationPool::Failure RotationPool::failureOf(const RequestError &error)
{
    return failure(error.kind == RequestError::Decoding ? Failure::Decoding : Failure::Transport,
                   error.localizedDescription());
}

// For a province or city this is the service's own count, which can exceed what draws reach, since
// reading stops at MaximumPages. It is -1 until a page has been read.
int RotationPool::size() const
{
    using K = RotationPoolChoice::Kind;
    switch (m_choice.kind) {
    case K::Any:
        return -1;
    case K::Favourites:
        // The QPointer turns null when the store is destroyed, and the pool then counts as empty.
        return m_favourites ? int(m_favourites->lines().size()) : 0;
    case K::Lines:
    case K::Fastest:
        return int(m_lines.size());
    case K::Province:
    case K::City:
        return m_total;
    }
    return -1;
}

std::optional<double> RotationPool::delayOf(const SavedLine &line) const
{
    // Looked up by ip, the ping address, not by ipNum, which identifies a line in draws.
    const auto it = m_delays.constFind(line.ip);
    if (it == m_delays.cend())
        return std::nullopt;
    return *it;
}

void RotationPool::prepare(Prepared done)
{
    using K = RotationPoolChoice::Kind;
    switch (m_choice.kind) {
    case K::Any:
        done(std::nullopt);
        return;
    case K::Favourites:
        // Checks only the present moment: the store may be emptied later, so drawInOrder tests for
        // an empty list again.
        if (size() == 0)
            done(failure(Failure::Empty, QStringLiteral("there are no favourite lines")));
        else
            done(std::nullopt);
        return;
    case K::Lines:
        // prepareLines appends, so a second prepare would double the list without this.
        m_lines.clear();
        if (m_choice.lines.isEmpty()) {
            done(failure(Failure::Empty, QStringLiteral("no lines were given")));
            return;
        }
        prepareLines(0, std::move(done));
        return;
    case K::Province:
    case K::City:
        preparePages(std::move(done));
        return;
    case K::Fastest:
        m_lines.clear();
        collectCity(1, std::move(done));
        return;
    }
}

// Looks up one address at a time, each search started by the answer to the one before, so m_lines
// keeps the order given. The first address that fails ends the whole preparation.
void RotationPool::prepareLines(int index, Prepared done)
{
    if (index >= m_choice.lines.size()) {
        done(std::nullopt);
        return;
    }
    const QString address = m_choice.lines.at(index);
    QPointer<RotationPool> self(this);
    LineClient::shared().search(
        address,
        {[self, address, index, done](const LineListReply &answer) {
             if (!self)
                 return;
             // A missing list is treated like an empty one and ends as Refused below, not as
             // Decoding.
             const auto lines = answer.ret_data && answer.ret_data->list ? *answer.ret_data->list
                                                                         : QList<ServiceLine>();
             for (const ServiceLine &line : lines) {
                 // The answer may list several lines; only an exact match of the address is taken.
                 if (line.ip_num == address) {
                     self->m_lines << LineRecords::saved(line);
                     self->prepareLines(index + 1, done);
                     return;
                 }
             }
             done(failure(
                 Failure::Refused,
                 QStringLiteral("the service lists no line with the address %1").arg(address)));
         },
         [done](const QString &code, const QString &msg) {
             done(failure(Failure::Refused, msg, code));
         },
         [done](const RequestError &error) { done(failureOf(error)); },
         [done](const LineListReply &) {
             done(failure(Failure::Decoding,
                          QStringLiteral("the line search answer carries no result")));
         }});
}

// Updates m_pages, m_pageSum and m_total before it calls next, so next can rely on them. The
// failure handlers touch no member and need no live pool.
void RotationPool::fetchPage(int page, std::function<void()> next,
                             std::function<void(const Failure &)> failed)
{
    // A city pool filters by the city alone unless its province was named.
    const bool byProvince = m_choice.kind == RotationPoolChoice::Kind::Province;
    const QString province = m_choice.province;
    const QString city = byProvince ? QString() : m_choice.city;
    QPointer<RotationPool> self(this);
    LineClient::shared().linePage(
        province, city, page,
        {[self, page, next, failed](const LineListReply &answer) {
             if (!self)
                 return;
             if (!answer.ret_data || !answer.ret_data->list) {
                 failed(failure(Failure::Decoding,
                                QStringLiteral("the line list answer carries no lines")));
                 return;
             }
             QList<SavedLine> lines;
             // Lines without an address are left out: draws recognise the line in use and the
             // lines already drawn by it.
             for (const ServiceLine &line : *answer.ret_data->list)
                 if (line.ip_num && !line.ip_num->isEmpty())
                     lines << LineRecords::saved(line);
             // Stored even when empty, which marks the page as read; otherwise pageHasUnused would
             // keep offering it and it would be fetched again.
             self->m_pages.insert(page, lines);
             // Held between 0 and MaximumPages: a count of 73 becomes 50. An answer without a
             // count keeps the earlier one.
             if (answer.ret_data->page_sum)
                 self->m_pageSum = int(qBound(qint64(0), answer.ret_data->page_sum->toInteger(),
                                              qint64(MaximumPages)));
             if (answer.ret_data->total)
                 self->m_total = int(qMax<qint64>(0, answer.ret_data->total->toInteger()));
             next();
         },
         [failed](const QString &code, const QString &msg) {
             failed(failure(Failure::Refused, msg, code));
         },
         [failed](const RequestError &error) { failed(failureOf(error)); },
         [failed](const LineListReply &) {
             failed(failure(Failure::Decoding,
                            QStringLiteral("the line list answer carries no result")));
         }});
}

// QMap sorts its keys, so lastKey is the highest page read: with m_pageSum 0 and page 1 read, the
// result is 1.
int RotationPool::pageCount() const
{
    // A service that counts no pages but listed lines has at least the pages read.
    return qMax(m_pageSum, m_pages.isEmpty() ? 0 : m_pages.lastKey());
}

// Reads page 1 only, enough to know that there are lines; drawFromPages fetches the others when it
// picks them.
void RotationPool::preparePages(Prepared done)
{
    // Starts over: no pages, no lines drawn, and a total of -1, which below means that the service
    // gave none.
    m_pages.clear();
    m_used.clear();
    m_pageSum = 0;
    m_total = -1;
    const QString place = placeOf(m_choice);
    QPointer<RotationPool> self(this);
    fetchPage(
        1,
        [self, done, place] {
            if (!self)
                return;
            if (self->m_pages.value(1).isEmpty()) {
                done(failure(Failure::Empty,
                             QStringLiteral("the service lists no line in %1").arg(place)));
                return;
            }
            // Without a total from the service, the lines of the first page stand in for it.
            if (self->m_total < 0)
                self->m_total = int(self->m_pages.value(1).size());
            done(std::nullopt);
        },
        [done](const Failure &f) { done(f); });
}

// Reads the pages one after the other: with a page sum of 3 it fetches 1, 2 and 3, then measures.
// All must be read first, as the sorting needs the whole list.
void RotationPool::collectCity(int page, Prepared done)
{
    QPointer<RotationPool> self(this);
    const QString place = placeOf(m_choice);
    fetchPage(
        page,
        [self, page, done, place] {
            if (!self)
                return;
            // take removes the page from m_pages, so the lines live in m_lines alone.
            self->m_lines << self->m_pages.take(page);
            if (page < self->m_pageSum && page < MaximumPages) {
                self->collectCity(page + 1, done);
                return;
            }
            // Judged after the last page, so one empty page among others is no failure.
            if (self->m_lines.isEmpty()) {
                done(failure(Failure::Empty,
                             QStringLiteral("the service lists no line in %1").arg(place)));
                return;
            }
            self->measure(done);
        },
        [done](const Failure &f) { done(f); });
}

void RotationPool::measure(Prepared done)
{
    m_delays.clear();
    m_latency = std::make_unique<LineLatencyCache>();
    QStringList addresses;
    // Lines can share a ping address, and each address is measured once.
    for (const SavedLine &line : std::as_const(m_lines))
        if (!addresses.contains(line.ip))
            addresses << line.ip;
    // The timers and the signal handler hold copies of finish; the shared flag lets just the first
    // of them sort and call done.
    auto finished = std::make_shared<bool>(false);
    QPointer<RotationPool> self(this);
    // Ends the measuring once every address answered or the time is up; the lines are then
    // put in the order of their delays, those without one last, in the service's order.
    auto finish = [self, finished, done] {
        if (!self || *finished)
            return;
        *finished = true;
        if (self->m_latency->icmpUnavailable())
            Q_EMIT self->delaysUnavailable(self->m_latency->icmpProblem());
        // Must come before the cache is reset below, since the delays are read from it.
        for (const SavedLine &line : std::as_const(self->m_lines)) {
            const LineLatencyCache::Latency l = self->m_latency->latency(line.ip);
            if (l.state == LineLatencyCache::Latency::Measured)
                self->m_delays.insert(line.ip, l.milliseconds);
        }
        const QHash<QString, double> delays = self->m_delays;
        // The stable sort keeps the service's order among equal delays and among lines without
        // one. With A at 40, B unmeasured and C at 12, the result is C, A, B.
        std::stable_sort(self->m_lines.begin(), self->m_lines.end(),
                         [&delays](const SavedLine &a, const SavedLine &b) {
                             const auto da = delays.constFind(a.ip);
                             const auto db = delays.constFind(b.ip);
                             // A measured line goes before an unmeasured one; two unmeasured lines
                             // compare as equal, which keeps the ordering consistent.
                             if (da == delays.cend() || db == delays.cend())
                                 return da != delays.cend() && db == delays.cend();
                             return *da < *db;
                         });
        // finish runs from timers only, so the cache is not destroyed inside its own signal.
        self->m_latency.reset();
        done(std::nullopt);
    };
    // Results may arrive while the cache is still inside measure(): it ends after that.
    auto answered = [self, addresses, finish](const QString &) {
        // After finish the cache is gone, and a call that still arrives has nothing to check.
        if (!self || !self->m_latency)
            return;
        // Any state but Unmeasured counts as an answer, so an address that ended without a delay
        // does not hold up the rest.
        for (const QString &address : addresses)
            if (self->m_latency->latency(address).state == LineLatencyCache::Latency::Unmeasured)
                return;
        QTimer::singleShot(0, self, finish);
    };
    // Connected before measure is called, or results arriving during that call would be missed.
    connect(m_latency.get(), &LineLatencyCache::latencyChanged, this, answered);
    // The upper limit if some address stays unanswered: an echo time-out of 2000 ms would end the
    // wait after 2500 ms. With this as context, the timer does nothing once the pool is gone.
    QTimer::singleShot(int(m_latency->timeoutMilliseconds()) + MeasureMarginMs, this, finish);
    m_latency->measure(addresses);
    // Without ICMP nothing will answer: no need to wait for the time-out.
    if (m_latency->icmpUnavailable())
        QTimer::singleShot(0, this, finish);
}

void RotationPool::draw(const QString &avoid, Drawn drawn)
{
    using K = RotationPoolChoice::Kind;
    switch (m_choice.kind) {
    case K::Any:
        drawRandom(avoid, 1, std::move(drawn));
        return;
    case K::Favourites:
        // Takes the favourites as they are at this draw, so changes to the store count at once.
        drawInOrder(m_favourites ? m_favourites->lines() : QList<SavedLine>(), avoid,
                    std::move(drawn));
        return;
    case K::Lines:
    case K::Fastest:
        drawInOrder(m_lines, avoid, std::move(drawn));
        return;
    case K::Province:
    case K::City:
        drawFromPages(avoid, 0, std::move(drawn));
        return;
    }
}

void RotationPool::drawRandom(const QString &avoid, int attempt, Drawn drawn)
{
    QPointer<RotationPool> self(this);
    LineClient::shared().randomLine(
        {[self, avoid, attempt, drawn](const RandomLineReply &answer) {
             if (!self)
                 return;
             if (!answer.ret_data || !answer.ret_data->ip_num ||
                 answer.ret_data->ip_num->isEmpty()) {
                 drawn(SavedLine(), failure(Failure::Decoding,
                                            QStringLiteral("the service's answer names no line")));
                 return;
             }
             const SavedLine line = LineRecords::saved(*answer.ret_data);
             // With RandomRetries at 3, the first and second answers are asked for again when they
             // name the line in use; the third is given whatever it names.
             if (line.ipNum == avoid && attempt < RandomRetries) {
                 self->drawRandom(avoid, attempt + 1, drawn);
                 return;
             }
             drawn(line, std::nullopt);
         },
         [drawn](const QString &code, const QString &msg) {
             drawn(SavedLine(), failure(Failure::Refused, msg, code));
         },
         [drawn](const RequestError &error) { drawn(SavedLine(), failureOf(error)); },
         [drawn](const RandomLineReply &) {
             drawn(SavedLine(), failure(Failure::Decoding,
                                        QStringLiteral("the service's answer carries no result")));
         }});
}

// Finds its place by the address in m_last instead of an index, so it continues correctly when
// favourites were added or removed.
void RotationPool::drawInOrder(const QList<SavedLine> &lines, const QString &avoid, Drawn drawn)
{
    if (lines.isEmpty()) {
        drawn(SavedLine(),
              failure(Failure::Empty, m_choice.kind == RotationPoolChoice::Kind::Favourites
                                          ? QStringLiteral("there are no favourite lines")
                                          : QStringLiteral("the pool holds no line")));
        return;
    }
    // The line after the one drawn last (from the first when that one is gone), passing over
    // the line in use while there is another.
    qsizetype at = 0;
    // The modulo wraps round: after C in A, B, C comes index 3 % 3 = 0, which is A.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i).ipNum == m_last)
            at = (i + 1) % lines.size();
    // With A drawn last and B in use, C is given. A single line is given even when it is in use.
    if (lines.at(at).ipNum == avoid && lines.size() > 1)
        at = (at + 1) % lines.size();
    // Remembers the line given, not the one passed over, which waits for the next time round.
    m_last = lines.at(at).ipNum;
    drawn(lines.at(at), std::nullopt);
}

bool RotationPool::pageHasUnused(int page, const QString &avoid) const
{
    const auto it = m_pages.constFind(page);
    if (it == m_pages.cend())
        return true; // not read yet
    // Both tests are needed: the line in use may not have been drawn in this round.
    return std::any_of(it->cbegin(), it->cend(), [this, &avoid](const SavedLine &line) {
        return line.ipNum != avoid && !m_used.contains(line.ipNum);
    });
}

// Picks a random page that may still have an undrawn line, then a random such line on it. The
// chance is even among pages, not lines: with 10 undrawn lines on one page and 2 on another, each
// has a chance of 1/20 or 1/4. Before any page is read no page is open, and the draw fails as
// Empty.
void RotationPool::drawFromPages(const QString &avoid, int round, Drawn drawn)
{
    QList<int> open;
    for (int page = 1; page <= pageCount(); ++page)
        if (pageHasUnused(page, avoid))
            open << page;
    if (open.isEmpty()) {
        // Every line was drawn in this round: a new one begins. A pool of one line gives it.
        if (round == 0 && !m_used.isEmpty()) {
            m_used.clear();
            drawFromPages(avoid, round + 1, std::move(drawn));
            return;
        }
        // Unread pages count as open, so here all have been read, and the line in use is the only
        // one that can be left.
        for (const QList<SavedLine> &page : std::as_const(m_pages))
            for (const SavedLine &line : page)
                if (line.ipNum == avoid) {
                    drawn(line, std::nullopt);
                    return;
                }
        drawn(SavedLine(),
              failure(Failure::Empty,
                      QStringLiteral("the service lists no line in %1").arg(placeOf(m_choice))));
        return;
    }
    const int page = open.at(randomBelow(int(open.size())));
    // After the fetch the choice starts afresh, because the answer may change the page count or
    // hold no undrawn line. The page now counts as read, so it is not fetched again.
    if (!m_pages.contains(page)) {
        QPointer<RotationPool> self(this);
        fetchPage(
            page,
            [self, avoid, round, drawn] {
                if (self)
                    self->drawFromPages(avoid, round, drawn);
            },
            [drawn](const Failure &f) { drawn(SavedLine(), f); });
        return;
    }
    QList<SavedLine> unused;
    for (const SavedLine &line : m_pages.value(page))
        if (line.ipNum != avoid && !m_used.contains(line.ipNum))
            unused << line;
    // Not empty: a page that was read is open only if it has such a line.
    const SavedLine line = unused.at(randomBelow(int(unused.size())));
    // Marked before the callback, so a draw made from inside it cannot get the same line.
    m_used.insert(line.ipNum);
    drawn(line, std::nullopt);
}
