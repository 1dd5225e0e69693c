// One change of the tunnel: a connect from no tunnel, or the move of a tunnel that is up to
// another line. Each step goes on when the one before has answered: leak protection lets the
// next line's IKE (and the service) out, the profile is written, the service says whether the
// account may connect, and the tunnel comes up. A connect puts the table up first; a move asks
// the service first, through the tunnel in use, so that a refusal leaves the profile and the
// table in use alone.
// Where the backend holds two tunnels at once the next one comes up beside the current one and
// takes the traffic over before the current one goes (make before break); elsewhere the
// current one goes down first (break before make), with leak protection holding the gap shut.
// A connect that fails lets go of the protection it put up itself before it says so.
#pragma once

#include "Client/AccountCheck.h"
#include "Firewall/LeakProtection.h"
#include "VPN/VpnBackend.h"

#include <QList>
#include <QObject>
#include <QString>

class TunnelChange : public QObject
{
    Q_OBJECT
public:
    enum class Failure {
        None,
        ProfileNotSaved, // the profile could not be written
        NotVip,          // the account check: no super VIP rights
        SessionExpired,  // the account check: the login has expired
        Refused,         // the account check: the service said no (detail: its message)
        NoAnswer,        // the account check brought no usable answer (detail: why)
        Protection,      // leak protection could not be put up or moved
        StartRefused,    // the backend would not start the tunnel (detail: why)
        NotUp,           // the negotiation ended without a tunnel (detail: the backend's words)
    };
    Q_ENUM(Failure)

    // How the next tunnel comes up.
    enum class Road {
        Start,         // no tunnel was up
        Replace,       // beside the current one, which goes once the traffic moved
        StopThenStart, // after the current one went down
    };
    Q_ENUM(Road)

    struct Result
    {
        Failure failure = Failure::None;
        QString detail;
        LeakProtection::Failure protection = LeakProtection::Failure::None;
        Road road = Road::Start;
        // The negotiation of the next tunnel began (its refusal came from the VPN server).
        bool negotiated = false;
    };

    explicit TunnelChange(LeakProtection &protection, QObject *parent = nullptr);

    // Begins a change to server (a line's ip_num); fixed: the fixed profile of the settings,
    // without an account check. A change still running is dropped first.
    void begin(const QString &server, bool fixed = false);
    // The user's disconnect: nothing more of this change is started, and it reports nothing.
    void cancel();

    bool running() const { return m_running; }
    // The current tunnel is being taken down, or is down, for the next one.
    bool breaking() const { return m_running && m_road == Road::StopThenStart; }
    QString server() const { return m_server; }
    // The server of the tunnel the change started from (empty: none was up).
    QString from() const { return m_from; }

Q_SIGNALS:
    // The account check let the account connect (the tunnel has not moved yet).
    void allowed();
    void finished(const TunnelChange::Result &result);

private:
    enum class Step { Protect, WriteProfile, CheckAccount, BringUp };

    // Runs the next step of the plan.
    void next();
    void writeProfile();
    void checkAccount();
    void protect();
    void bringUp();
    void start();
    void statusChanged(VpnBackend::Status status);
    void succeed();
    void fail(Failure failure, const QString &detail,
              LeakProtection::Failure protection = LeakProtection::Failure::None);
    void finish(const Result &result);
    // Whether an answer that belongs to attempt still counts.
    bool current(quint64 attempt) const { return m_running && attempt == m_attempt; }

    LeakProtection &m_protection;
    AccountCheck m_check;
    QList<Step> m_steps; // the steps still to come
    quint64 m_attempt = 0;
    bool m_running = false;
    bool m_fixed = false;
    QString m_server;
    QString m_from;
    Road m_road = Road::Start;
    bool m_protectedBefore = false; // the table held before this change began
    bool m_waitingForDown = false;  // the current tunnel is going down; start once it is
    bool m_waitingForUp = false;    // started; Connected (or its end) is awaited
    bool m_negotiated = false;      // the backend reported Connecting for this start
    QString m_lastProblem;
};
