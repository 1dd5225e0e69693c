// What the automatic change of address does next, apart from how it connects: which line to
// take (drawn from the pool), whether the address that line brought may be kept (the repeat
// rule, judged by the address history), and how long until the next change (the cycle length
// with its jitter). The connection cycle asks and does the connecting; the policy holds no
// tunnel. A change whose address is refused tries the next line of the pool, up to
// MaximumTries lines (fewer in a smaller pool); then the pool is exhausted and says so.
#pragma once

#include "Client/AddressRepeatRule.h"
#include "Client/CycleJitter.h"
#include "Client/RotationPool.h"
#include "Client/RotationPoolChoice.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class AddressHistory;
class FavouriteLines;

class RotationPolicy : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    enum class Decision {
        Keep,       // the address may stay
        TryAnother, // refused: take the next line of the pool
        Exhausted,  // refused, and the pool has no line left to try for this change
    };
    Q_ENUM(Decision)

    // Lines tried for one change at most.
    static constexpr int MaximumTries = 5;

    // history: the addresses held, which the repeat rule judges by; favourites: what a
    // favourites pool draws from. Either may be none (no rule by history; no favourites).
    RotationPolicy(const AddressHistory *history, const FavouriteLines *favourites,
                   QObject *parent = nullptr);
    ~RotationPolicy() override;

    // The pool, the rule and the jitter of the stored settings (a pool text that names no
    // pool reads as "any").
    void loadSettings();
    void setPool(const RotationPoolChoice &choice);
    void setRepeatRule(const AddressRepeatRule &rule) { m_rule = rule; }
    void setJitter(const CycleJitter &jitter) { m_jitter = jitter; }
    // The time the rule and the countdown go by (the system's clock unless a test sets one).
    void setClock(Clock clock);

    const RotationPoolChoice &poolChoice() const { return m_pool->choice(); }
    RotationPool &pool() { return *m_pool; }
    const AddressRepeatRule &repeatRule() const { return m_rule; }
    const CycleJitter &jitter() const { return m_jitter; }
    QDateTime now() const { return m_clock(); }

    // Readies the pool (see RotationPool::prepare).
    void prepare(RotationPool::Prepared done) { m_pool->prepare(std::move(done)); }
    // A new change begins: its tries are counted from none.
    void beginChange() { m_tries = 0; }
    // The next line to try; avoid is the address of the line in use.
    void nextLine(const QString &avoid, RotationPool::Drawn drawn);
    // The address the last line brought, before it is recorded in the history.
    Decision judge(const QString &ip);
    int tries() const { return m_tries; }
    // The most lines one change tries in this pool.
    int triesAllowed() const;
    // How long the next cycle lasts: lengthSeconds with the jitter, at least floorSeconds.
    qint64 nextIntervalMs(int lengthSeconds, int floorSeconds) const
    {
        return m_jitter.nextIntervalMs(lengthSeconds, floorSeconds);
    }

Q_SIGNALS:
    // The address the line brought was refused by the rule; the next line is tried.
    void addressRefused(const QString &ip, AddressRepeatRule::Verdict verdict, int tries);
    // No line of the pool brought an address the rule allows; the last one is kept.
    void poolExhausted(const QString &ip, int tries);

private:
    QPointer<const AddressHistory> m_history;
    QPointer<const FavouriteLines> m_favourites;
    std::unique_ptr<RotationPool> m_pool;
    AddressRepeatRule m_rule;
    CycleJitter m_jitter;
    Clock m_clock;
    int m_tries = 0;
};
