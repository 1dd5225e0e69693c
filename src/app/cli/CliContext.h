// What a running CLI command sees: the global options and the ways to print and to finish.
// Results go to standard output; diagnostics, progress and (in text mode) failures to
// standard error. With --json every failure is one error object on standard output.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class CliContext
{
public:
    enum ExitCode {
        Success = 0,
        Refused = 1,        // the service (or the VPN server) answered with a refusal
        Usage = 2,          // bad arguments or settings, not logged in, a local file unusable
        Transport = 3,      // the exchange failed or the answer could not be decoded
        TunnelChanging = 4, // status: the tunnel is coming up or going down
        TunnelDown = 5,     // status: no tunnel
    };

    // What kind of failure ended a command: the "kind" of the JSON error object.
    enum class Failure {
        Refused,   // the service said no; code is the service's code
        Transport, // no answer, connection refused, time-out, an HTTP error
        Tunnel,    // the tunnel did not come up, went down, or was taken down elsewhere
        Usage,     // the command line is wrong
        Settings,  // the settings file or the system is not usable
        Storage,   // a file of the data directory cannot be read or written
        Decoding,  // an answer came but lacks what the command needs
    };

    // The wait for the service, in all, when --timeout is not given.
    static constexpr double DefaultTimeoutSeconds = 15;

    bool json = false;
    bool demo = false;
    bool noDiscover = false;
    bool passwordFromStdin = false;
    bool verbose = false;
    bool quiet = false; // -q: no results and no notes; failures still
    bool terse = false; // -t or -f: the result's values, tab-separated, without labels
    QStringList fields; // -f: the fields the terse form prints (dotted for nested objects)
    double timeoutSeconds = DefaultTimeoutSeconds;
    QString user;       // --user
    QString configFile; // --config
    QString command;    // the command being run, for messages ("lines")
    // Called when the service says the session has expired (refusal code "timeout").
    std::function<void()> onSessionExpired;

    explicit CliContext(std::function<void(int)> finisher);
    ~CliContext();

    // A result: a line for a person (text mode), a JSON object on one line (--json), or the
    // object's values (--terse).
    void print(const QString &text, const QJsonObject &json) const;
    void printText(const QString &text) const;
    void printJson(const QJsonObject &object) const;
    // A step of a streamed command that only a script follows (a state on the way): a JSON
    // object with --json, nothing otherwise and nothing with -q.
    void event(const QJsonObject &object) const;
    // A diagnostic for --verbose only ("service address: …").
    void info(const QString &text) const;
    // Something the user should know although the command goes on; standard error, unless -q.
    void note(const QString &text) const;
    // What a person at a terminal likes to see beside the result ("page 2 of 300"): standard
    // error in text mode, only when it is a terminal (or with --verbose).
    void aside(const QString &text) const;
    // Progress of a wait, on a terminal's standard error in text mode only, and only once the
    // command has waited a second: a quick command prints none. The latest text is the one
    // shown.
    void progress(const QString &text);

    // Ends the command with a failure and its exit code (the kind's, unless exitCode names
    // another). The text goes to standard error ("orvaneip-cli lines: …"); with --json the
    // error object goes to standard output.
    void fail(Failure kind, const QString &message, const QJsonValue &code = QJsonValue(),
              int exitCode = -1);
    // A refusal of the service: its message quoted as it came, and its code; exit 1.
    void refuse(const QString &code, const QString &msg);
    // A transport error: exit 3.
    void transportError(const QString &description);
    // An answer that lacks what the command prints: exit 3.
    void decodingError(const QString &description);
    // A usage error: exit 2, with a pointer to the help.
    void usageError(const QString &text);
    // The settings or the system stand in the way: exit 2.
    void settingsError(const QString &text);
    // A file of the data directory cannot be read or written: exit 2.
    void storageError(const QString &text);

    void finish(int exitCode);
    bool finished() const { return m_finished; }

    // The timeout as the user wrote it ("2", "1.5").
    QString timeoutText() const;
    static QString kindName(Failure kind);
    static int exitCodeOf(Failure kind);
    // Whether standard error is a terminal (progress and asides are for a person there).
    static bool stderrIsTerminal();

private:
    QString prefix() const;
    void printTerse(const QJsonObject &object) const;

    std::function<void(int)> m_finisher;
    bool m_finished = false;
    mutable QString m_progress; // the latest progress text, not yet shown; a result clears it
    QString m_shownProgress;    // the last one shown
    bool m_progressDue = false;
    std::unique_ptr<QTimer> m_progressDelay;
};
