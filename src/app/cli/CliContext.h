// What a running CLI command sees: the global options and the ways to print and to finish.
// Results go to standard output; diagnostics, progress and (in text mode) failures to
// standard error. With --json every failure is one error object on standard output.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class CliContext
{
public:
    enum ExitCode {
        Success = 0,
        Refused = 1,   // the service answered with a refusal
        Usage = 2,     // bad arguments or settings
        Transport = 3, // the exchange failed or the answer could not be decoded
    };

    // What kind of failure ended a command: the "kind" of the JSON error object.
    enum class Failure {
        Refused,   // the service said no; code is the service's code
        Transport, // no answer, connection refused, time-out, an HTTP error
        Usage,     // the command line is wrong
        Settings,  // the settings file, the data directory or the system is not usable
        Decoding,  // an answer came but lacks what the command needs
    };

    // The wait for any one exchange with the service when --timeout is not given.
    static constexpr int DefaultTimeoutSeconds = 15;

    bool json = false;
    bool demo = false;
    bool noDiscover = false;
    bool passwordFromStdin = false;
    bool verbose = false;
    int timeoutSeconds = DefaultTimeoutSeconds;
    QString user;       // --user
    QString configFile; // --config
    QString command;    // the command being run, for messages ("lines")
    // Called when the service says the session has expired (refusal code "timeout").
    std::function<void()> onSessionExpired;

    explicit CliContext(std::function<void(int)> finisher);
    ~CliContext();

    // A result: a line for a person (text mode) or a JSON object on one line (--json).
    void print(const QString &text, const QJsonObject &json) const;
    void printText(const QString &text) const;
    void printJson(const QJsonObject &object) const;
    // A diagnostic for --verbose only ("service address: …").
    void info(const QString &text) const;
    // Something the user should know although the command goes on; standard error, always.
    void note(const QString &text) const;
    // Progress of a wait, on standard error in text mode only, and only once the command has
    // waited a second: a quick command prints none. The latest text is the one shown.
    void progress(const QString &text);

    // Ends the command with a failure and its exit code. The text goes to standard error
    // ("orvaneip-cli lines: …"); with --json the error object goes to standard output.
    void fail(Failure kind, const QString &message, const QJsonValue &code = QJsonValue());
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

    void finish(int exitCode);
    bool finished() const { return m_finished; }

    static QString kindName(Failure kind);
    static int exitCodeOf(Failure kind);

private:
    QString prefix() const;

    std::function<void(int)> m_finisher;
    bool m_finished = false;
    mutable QString m_progress; // the latest progress text, not yet shown; a result clears it
    QString m_shownProgress;    // the last one shown
    bool m_progressDue = false;
    std::unique_ptr<QTimer> m_progressDelay;
};
