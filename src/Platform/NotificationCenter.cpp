/*
 * Delivers named notifications to handlers, synchronously and in the order they were added. The
 * methods share one list of observations; the id given on adding lets post() find an entry again
 * after handlers have changed the list. There is no locking, so calls must not overlap across
 * threads.
 */
#include "Platform/NotificationCenter.h"

#include <algorithm>

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const QObject *observer, const QString &name, Handler handler)
{
    // Adding the same observer and name twice stores two entries, and both handlers run.
    m_observations.push_back({observer, name, std::move(handler), m_nextId++});
}

void NotificationCenter::removeObserver(const QObject *observer)
{
    m_observations.erase(std::remove_if(m_observations.begin(), m_observations.end(),
                                        [observer](const Observation &o) {
                                            // Entries whose observer is gone are cleared out on
                                            // the way.
                                            return o.observer == observer || o.observer.isNull();
                                        }),
                         m_observations.end());
}

void NotificationCenter::removeObserver(const QObject *observer, const QString &name)
{
    m_observations.erase(std::remove_if(m_observations.begin(), m_observations.end(),
                                        [&](const Observation &o) {
                                            return o.observer.isNull() ||
                                                   (o.observer == observer && o.name == name);
                                        }),
                         m_observations.end());
}

void NotificationCenter::post(const QString &name, const QVariantMap &userInfo)
{
    // Handlers may add or remove observers while they run: walk a snapshot of ids and look
    // each one up again, so a removed observer is never called.
    std::vector<quint64> ids;
    // A handler added during this round is not among the ids and first runs at the next post.
    for (const Observation &o : m_observations)
        if (o.name == name)
            ids.push_back(o.id);
    for (const quint64 id : ids) {
        const auto it = std::find_if(m_observations.begin(), m_observations.end(),
                                     [id](const Observation &o) { return o.id == id; });
        if (it == m_observations.end() || it->observer.isNull())
            continue;
        // A copy, since the handler may remove its own entry or add others while it runs.
        const Handler handler = it->handler;
        handler(userInfo);
    }
    Q_EMIT posted(name, userInfo);
}
