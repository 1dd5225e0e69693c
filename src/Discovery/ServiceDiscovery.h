// Finds the service's working domain at start: downloads a beacon from the beacon locations in
// turn, reads the domain list hidden in it and adopts the first domain whose health check
// answers ret 0 within five seconds.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

class QNetworkReply;
struct HttpResponse;

class ServiceDiscovery : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void()>;

    enum State {
        Idle,           // never run, or waiting for the next call after a confirmed domain
        FetchingBeacon, // a beacon download is in flight
        ProbingDomain,  // a health check is in flight
        Confirmed,      // a domain passed its check and is the service address
        Exhausted,      // every beacon location has failed; further calls do nothing
    };
    Q_ENUM(State)

    // How long one health check may take before its domain counts as dead.
    static constexpr int HealthCheckTimeoutMs = 5000;

    // Starts with the beacon locations of this process's settings.
    explicit ServiceDiscovery(QObject *parent = nullptr);
    ~ServiceDiscovery() override;

    // The shared instance, created on first use; its indexes live as long as the process.
    static ServiceDiscovery &share();

    // Starts or resumes discovery at the current beacon location. complete is called once, on
    // the main thread, after a domain has been confirmed and stored, and never on failure.
    // A call while discovery runs joins that run instead of starting a second one.
    void discover(Completion complete);
    // Probes the current domain list from domainIndex on, then goes on with the next beacons.
    void probeRemainingDomains(Completion complete);

    const QStringList &domains() const { return m_domains; }
    void setDomains(const QStringList &domains) { m_domains = domains; }
    int domainIndex() const { return m_domainIndex; }
    void setDomainIndex(int domainIndex) { m_domainIndex = domainIndex; }
    const QStringList &beaconLocations() const { return m_beaconLocations; }
    void setBeaconLocations(const QStringList &beaconLocations)
    {
        m_beaconLocations = beaconLocations;
    }
    int beaconIndex() const { return m_beaconIndex; }
    void setBeaconIndex(int beaconIndex) { m_beaconIndex = beaconIndex; }

    State state() const { return m_state; }
    bool isRunning() const { return m_state == FetchingBeacon || m_state == ProbingDomain; }

Q_SIGNALS:
    // base is the new service address: the scheme of the default service address (see
    // ServiceSettings::discoveredDomainScheme) + "://" + domain + "/".
    void domainConfirmed(const QString &base);
    // Every beacon location has failed; the service address stays as it was.
    void exhausted();
    void stateChanged(ServiceDiscovery::State state);

private:
    void start(Completion complete, bool probeFirst);
    void fetchBeacon();
    void readBeacon(const HttpResponse &response);
    void probeNextDomain();
    void judgeAnswer(const HttpResponse &response, const QString &base);
    void nextBeacon();
    void setState(State state);

    QStringList m_domains;
    int m_domainIndex = 0;
    QStringList m_beaconLocations;
    int m_beaconIndex = 0;

    State m_state = Idle;
    std::vector<Completion> m_waiting; // the callers of the run in progress
    QPointer<QNetworkReply> m_inFlight;
    QTimer m_checkDeadline;
};
