// Drives the connection cycle for the CLI's connect and rotate commands: prints every status
// change and each public address, and ends the command when the goal is reached or cannot be.
#pragma once

#include "Client/ConnectionCycle.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class CliContext;

class ConnectSession : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        std::optional<QString> line;     // a line's ip_num; empty text: a random line
        int waitSeconds = 60;            // limit for each connection to come up
        std::optional<int> cycleSeconds; // rotate: the cycle length
        int count = 1;                   // connections to make before ending
        bool fixed = false; // the fixed profile of the settings, without an account check
    };

    ConnectSession(CliContext &ctx, Options options, QObject *parent = nullptr);
    ~ConnectSession() override;

    void start();

    // The word for a status in the CLI's output ("connected").
    static QString statusName(int status);
    // Parses --line/--random/--wait/--cycle/--count; false with error on a bad argument.
    static bool parse(const QStringList &args, bool rotate, Options *options, QString *error);

private:
    void statusChanged();
    void addressKnown(const QString &ip, const QString &province, const QString &city);
    void end(int exitCode, const QString &message = QString());
    // The service refused the connection (account check): the refusal line, then exit 1.
    void refused(const QString &serviceCode, const QString &msg);
    void armWait();

    CliContext &m_ctx;
    Options m_options;
    ConnectionCycle m_cycle;
    QTimer m_wait;
    int m_connections = 0;
    bool m_connecting = false; // this run has seen its tunnel negotiate
    bool m_ending = false;
    int m_exitCode = 0;
    QString m_lastProblem;
};
