// Drives the connection cycle for the CLI's connect and rotate commands: prints every status
// change and each public address, and ends the command when the goal is reached or cannot be.
// A rotation holds each address for its cycle, the last one too, and ends with the tunnel up
// unless asked to take it down.
#pragma once

#include "Client/AddressLog.h"
#include "Client/ConnectionCycle.h"
#include "Client/RotationPolicy.h"
#include "Storage/AddressHistory.h"
#include "Storage/FavouriteLines.h"
#include "Storage/RecentLines.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class CliContext;

class ConnectSession : public QObject
{
    Q_OBJECT
public:
    // How long a tunnel may take to come up unless --wait says otherwise.
    static constexpr int DefaultWaitSeconds = 30;

    struct Options
    {
        std::optional<QString> line;          // a line's ip_num; empty text: a random line
        int waitSeconds = DefaultWaitSeconds; // limit for each connection to come up
        std::optional<int> cycleSeconds;      // rotate: how long each address is held
        int count = 1;                        // addresses to hold before ending
        bool fixed = false;           // the fixed profile of the settings, without an account check
        bool disconnectAfter = false; // rotate: take the tunnel down at the end
        bool lineGiven = false;       // --line or --random was given (a switch while connected)
        // rotate: where each cycle's line comes from (a random line unless --line is given),
        // the repeat rule and the jitter.
        std::optional<RotationPoolChoice> pool;
        int avoidLast = 1;
        int avoidMinutes = 0;
        int jitterSeconds = 0;
    };

    ConnectSession(CliContext &ctx, Options options, QObject *parent = nullptr);
    ~ConnectSession() override;

    void start();

    // The word for a status in the CLI's output ("connected").
    static QString statusName(int status);
    // Parses the options of connect or rotate; false with error on a bad argument.
    static bool parse(const QStringList &args, bool rotate, Options *options, QString *error);

private:
    void begin();
    // What to do once the tunnel's state and profile are known: connect, switch or rotate.
    void firstStep();
    // connect --line: the service must list the line, else the command is refused.
    void checkLine(const QString &ipNum);
    // rotate: readies the pool, then begins; a pool without lines ends the command.
    void preparePool();
    void followPolicy();
    void statusChanged();
    void addressKnown(const QString &ip, const QString &province, const QString &city);
    // The address of the cycle in force is left: says how long it was held.
    void released();
    void end(int exitCode, const QString &message = QString());
    // Ends at the end of a rotation: the tunnel stays up unless --disconnect-after.
    void rotationDone();
    // Finishes with the exit code and message end() was given.
    void finishNow();
    void armWait();

    CliContext &m_ctx;
    Options m_options;
    ConnectionCycle m_cycle;
    AddressHistory m_history;
    RecentLines m_recent;
    AddressLog m_log{&m_cycle, &m_history, &m_recent};
    FavouriteLines m_favourites;
    std::unique_ptr<RotationPolicy> m_policy; // rotate without --line
    QString m_refusedIp;                      // the address the rule just refused
    QDateTime m_nextChangeAt;
    QTimer m_wait;
    QTimer m_hold;                // the last address's cycle
    QElapsedTimer m_connectedFor; // since the tunnel of this cycle came up
    int m_connections = 0;        // addresses seen
    bool m_holding = false;       // an address is held and not yet released
    bool m_stepTaken = false;     // firstStep() has run: addresses from now on are this run's
    bool m_ending = false;
    double m_heldSeconds = 0; // how long the last address was held
    int m_exitCode = 0;
    QString m_lastProblem;
    QString m_loginRefused; // the VPN server refused the login: its words
    QString m_heldIp;
    QString m_endMessage;
};
