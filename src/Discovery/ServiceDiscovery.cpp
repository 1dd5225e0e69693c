#include "Discovery/ServiceDiscovery.h"

#include "Discovery/BeaconReader.h"
#include "Network/JsonRecord.h"
#include "Network/ReplyEnvelope.h"
#include "Network/ServiceAddressStore.h"
#include "Network/ServiceEndpoints.h"
#include "Platform/HttpClient.h"
#include "Platform/ServiceSettings.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QUrl>

#include <chrono>

// Silent unless QT_LOGGING_RULES="orvaneip.discovery.debug=true": a failed source is no news.
Q_LOGGING_CATEGORY(lcDiscovery, "orvaneip.discovery", QtWarningMsg)

namespace {

// The cache breaker of a beacon download: the time in milliseconds as the text of a double.
QString cacheBreaker()
{
    using namespace std::chrono;
    const double ms = duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
    return QString::number(ms, 'f', 6);
}

// A health check passes when the answer decodes as an envelope whose ret is present and 0.
bool answersHealthy(const QByteArray &body)
{
    const std::optional<ReplyEnvelope> answer = JsonRecord::fromJson<ReplyEnvelope>(body);
    return answer && answer->ret && *answer->ret == 0;
}

} // namespace

ServiceDiscovery::ServiceDiscovery(QObject *parent)
    : QObject(parent), m_beaconLocations(ServiceSettings::current().beaconLocations)
{
    m_checkDeadline.setSingleShot(true);
    // A coarse timer may fire a few percent early; a dead domain gets its full five seconds.
    m_checkDeadline.setTimerType(Qt::PreciseTimer);
    m_checkDeadline.setInterval(HealthCheckTimeoutMs);
    connect(&m_checkDeadline, &QTimer::timeout, this, [this] {
        // Aborting finishes the reply, whose completion then judges the domain as failed.
        if (m_inFlight)
            m_inFlight->abort();
    });
}

ServiceDiscovery::~ServiceDiscovery() = default;

ServiceDiscovery &ServiceDiscovery::share()
{
    static ServiceDiscovery instance;
    return instance;
}

void ServiceDiscovery::discover(Completion complete)
{
    start(std::move(complete), false);
}

void ServiceDiscovery::probeRemainingDomains(Completion complete)
{
    start(std::move(complete), true);
}

void ServiceDiscovery::start(Completion complete, bool probeFirst)
{
    if (m_state == Exhausted)
        return;
    if (complete)
        m_waiting.push_back(std::move(complete));
    if (isRunning())
        return; // the run in progress reports to this caller as well
    if (probeFirst)
        probeNextDomain();
    else
        fetchBeacon();
}

void ServiceDiscovery::fetchBeacon()
{
    if (m_beaconIndex < 0 || m_beaconIndex >= m_beaconLocations.size()) {
        qCDebug(lcDiscovery) << "every beacon location has failed";
        m_waiting.clear();
        m_inFlight.clear();
        setState(Exhausted);
        Q_EMIT exhausted();
        return;
    }
    const QUrl url(m_beaconLocations.at(m_beaconIndex) + QStringLiteral("?t=") + cacheBreaker());
    qCDebug(lcDiscovery) << "fetching beacon" << m_beaconIndex + 1 << url.toString();
    setState(FetchingBeacon);
    const QPointer<ServiceDiscovery> self(this);
    m_inFlight = HttpClient::shared().get(url, {}, [self](const HttpResponse &response) {
        if (self)
            self->readBeacon(response);
    });
}

void ServiceDiscovery::readBeacon(const HttpResponse &response)
{
    m_inFlight.clear();
    if (!response.ok() || response.body.isEmpty()) {
        qCDebug(lcDiscovery) << "beacon download failed:" << response.status
                             << response.errorString;
        nextBeacon();
        return;
    }
    const std::optional<QStringList> domains =
        BeaconReader::domains(response.body, ServiceSettings::current().discoveryKey);
    if (!domains) {
        qCDebug(lcDiscovery) << "beacon unreadable";
        nextBeacon();
        return;
    }
    m_domains = *domains;
    m_domainIndex = 0;
    probeNextDomain();
}

void ServiceDiscovery::probeNextDomain()
{
    // Entries that are no plain host would address something else than a service domain;
    // they fail like a dead domain, without a request.
    while (m_domainIndex >= 0 && m_domainIndex < m_domains.size() &&
           !BeaconReader::isServiceHost(m_domains.at(m_domainIndex))) {
        qCDebug(lcDiscovery) << "skipping a list entry that is no host name";
        ++m_domainIndex;
    }
    if (m_domainIndex < 0 || m_domainIndex >= m_domains.size()) {
        nextBeacon();
        return;
    }
    // https when the configured service address is: a login password never travels in the
    // clear because discovery found another domain.
    const QString base = ServiceSettings::current().discoveredDomainScheme() +
                         QStringLiteral("://") + m_domains.at(m_domainIndex) + QLatin1Char('/');
    ++m_domainIndex; // points past the domain being probed, whatever its answer
    const QUrl url(base + QLatin1String(ServiceEndpoints::HealthCheck));
    qCDebug(lcDiscovery) << "checking" << url.toString();
    setState(ProbingDomain);
    const QPointer<ServiceDiscovery> self(this);
    m_inFlight = HttpClient::shared().postJson(url, std::nullopt, {},
                                               [self, base](const HttpResponse &response) {
                                                   if (self)
                                                       self->judgeAnswer(response, base);
                                               });
    m_checkDeadline.start();
}

void ServiceDiscovery::judgeAnswer(const HttpResponse &response, const QString &base)
{
    m_checkDeadline.stop();
    m_inFlight.clear();
    if (!response.ok() || !answersHealthy(response.body)) {
        qCDebug(lcDiscovery) << "check failed:" << response.status << response.errorString;
        probeNextDomain();
        return;
    }
    qCDebug(lcDiscovery) << "confirmed" << base;
    ServiceAddressStore::helper().setServiceAddress(base);
    setState(Confirmed);
    Q_EMIT domainConfirmed(base);
    // A completion may start discovery again; it must find the list of this run emptied.
    std::vector<Completion> waiting;
    waiting.swap(m_waiting);
    for (const Completion &complete : waiting)
        complete();
}

void ServiceDiscovery::nextBeacon()
{
    ++m_beaconIndex;
    fetchBeacon();
}

void ServiceDiscovery::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}
