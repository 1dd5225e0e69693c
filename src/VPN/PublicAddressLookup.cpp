/*
 * Fetches the public address over HTTP and repeats the request while the answer is unusable or
 * unchanged. start raises m_generation and hands it to ask; replies and retry timers carrying an
 * older number are dropped, so only the newest lookup can signal.
 */
#include "VPN/PublicAddressLookup.h"

#include "Network/JsonRecord.h"
#include "Network/PublicAddressReply.h"
#include "Platform/HttpClient.h"
#include "Platform/ServiceSettings.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QUrl>

void PublicAddressLookup::start(const QString &previous, int retries,
                                std::function<bool()> keepAsking)
{
    m_previous = previous;
    m_keepAsking = std::move(keepAsking);
    // With 4 retries there are at most five requests, with pauses of 4 x 500 ms between them.
    ask(++m_generation, retries);
}

void PublicAddressLookup::ask(quint64 generation, int retriesLeft)
{
    // Not signed, no headers: the lookup answers anyone. The time keeps caches out of the way.
    const QUrl url(ServiceSettings::current().ipLookupAddress + QStringLiteral("?time=") +
                   QString::number(QDateTime::currentMSecsSinceEpoch()));
    QPointer<PublicAddressLookup> self(this);
    QNetworkReply *reply = HttpClient::shared().get(
        url, {}, [self, generation, retriesLeft](const HttpResponse &response) {
            // A newer lookup replaces this one.
            if (!self || generation != self->m_generation)
                return;
            QString why;
            std::optional<PublicAddressReply> answer;
            if (response.ok())
                answer = JsonRecord::fromJson<PublicAddressReply>(response.body, &why);
            else
                why = response.errorString;
            const bool usable = answer && answer->ip && !answer->ip->isEmpty();
            // Without a previous address no answer is stale, and the first usable one is reported.
            const bool stale =
                usable && !self->m_previous.isEmpty() && *answer->ip == self->m_previous;
            auto keepAsking = [self] { return !self->m_keepAsking || self->m_keepAsking(); };
            if ((!usable || stale) && retriesLeft > 0 && keepAsking()) {
                // Generation and keepAsking are checked again after the pause, as either may have
                // changed meanwhile.
                QTimer::singleShot(RetryMs, self, [self, generation, retriesLeft, keepAsking] {
                    if (self && generation == self->m_generation && keepAsking())
                        self->ask(generation, retriesLeft - 1);
                });
                return;
            }
            // A stale answer with no retry left still goes to found, as the address may really be
            // the same.
            if (!usable) {
                Q_EMIT self->failed(
                    why.isEmpty() ? QStringLiteral("the lookup answered without an address") : why);
                return;
            }
            Q_EMIT self->found(*answer->ip, answer->province.value_or(QString()),
                               answer->city.value_or(QString()));
        });
    // The reply is the timer's context, so the timer lapses if the reply is deleted first. Each
    // retry gets the full limit anew.
    if (m_timeoutMs > 0 && reply)
        QTimer::singleShot(m_timeoutMs, reply, &QNetworkReply::abort);
}
