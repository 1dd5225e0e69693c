// Asks the public-address lookup service which address the world sees. Right after a new
// tunnel the old route may still carry the request, so it asks again for a short while when
// the answer is still the address seen before.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class PublicAddressLookup : public QObject
{
    Q_OBJECT
public:
    // How often, and how far apart, the lookup is asked again (about two seconds in all).
    static constexpr int Retries = 4;
    static constexpr int RetryMs = 500;

    using QObject::QObject;

    // Starts a lookup, replacing a running one. While the answer is unusable or equals
    // previous (when given), asks again up to retries times as long as keepAsking() holds.
    void start(const QString &previous, int retries, std::function<bool()> keepAsking = {});
    // Limits each request (0: the HTTP session's own limit).
    void setTimeout(int ms) { m_timeoutMs = ms; }

Q_SIGNALS:
    void found(const QString &ip, const QString &province, const QString &city);
    void failed(const QString &description);

private:
    void ask(quint64 generation, int retriesLeft);

    quint64 m_generation = 0;
    QString m_previous;
    std::function<bool()> m_keepAsking;
    int m_timeoutMs = 0;
};
