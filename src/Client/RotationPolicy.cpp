/*
 * Steers one change of address through calls that must come in order: beginChange clears the
 * count, nextLine counts a try and draws a line, and judge rules on the address it brought. On
 * TryAnother the caller goes back to nextLine; Keep and Exhausted end the change.
 */
#include "Client/RotationPolicy.h"

#include "Storage/AddressHistory.h"
#include "Storage/FavouriteLines.h"
#include "Storage/Settings.h"

RotationPolicy::RotationPolicy(const AddressHistory *history, const FavouriteLines *favourites,
                               QObject *parent)
    : QObject(parent), m_history(history), m_favourites(favourites),
      m_pool(std::make_unique<RotationPool>(RotationPoolChoice::any(), favourites)),
      m_clock([] { return QDateTime::currentDateTimeUtc(); })
{}

RotationPolicy::~RotationPolicy() = default;

void RotationPolicy::loadSettings()
{
    const auto choice = RotationPoolChoice::fromText(Settings::text(Settings::RotationPool));
    setPool(choice.value_or(RotationPoolChoice::any()));
    m_rule = AddressRepeatRule(Settings::number(Settings::RotationAvoidLast),
                               Settings::number(Settings::RotationAvoidMinutes));
    m_jitter = CycleJitter(Settings::number(Settings::RotationJitterSeconds));
}

void RotationPolicy::setPool(const RotationPoolChoice &choice)
{
    // An unchanged choice keeps the present pool object, together with whatever state it has built
    // up.
    if (choice == m_pool->choice())
        return;
    m_pool = std::make_unique<RotationPool>(choice, m_favourites);
}

void RotationPolicy::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); };
}

void RotationPolicy::nextLine(const QString &avoid, RotationPool::Drawn drawn)
{
    ++m_tries;
    m_pool->draw(avoid, std::move(drawn));
}

int RotationPolicy::triesAllowed() const
{
    const int size = m_pool->size();
    // A pool of 3 allows 3 tries and one of 20 allows 5; a size of 0 falls back to 5.
    return size > 0 ? qMin(size, MaximumTries) : MaximumTries;
}

RotationPolicy::Decision RotationPolicy::judge(const QString &ip)
{
    const QList<AddressRecord> history = m_history ? m_history->records() : QList<AddressRecord>();
    const AddressRepeatRule::Verdict verdict = m_rule.judge(ip, history, m_clock());
    // Tested before the count, so a good address on the last try is still kept.
    if (AddressRepeatRule::allows(verdict))
        return Decision::Keep;
    // nextLine has already counted this try: in a pool of 3, the third refusal ends the change.
    if (m_tries >= triesAllowed()) {
        Q_EMIT poolExhausted(ip, m_tries);
        return Decision::Exhausted;
    }
    Q_EMIT addressRefused(ip, verdict, m_tries);
    return Decision::TryAnother;
}
