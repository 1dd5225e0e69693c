// What a running CLI command sees: the global options and the ways to print and to finish.
#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

class CliContext
{
public:
    enum ExitCode {
        Success = 0,
        Refused = 1,   // the service answered with a fail outcome
        Usage = 2,     // bad arguments or settings
        Transport = 3, // the exchange failed or the answer could not be decoded
    };

    bool json = false;
    bool demo = false;
    bool noDiscover = false;
    bool passwordFromStdin = false;
    QString user;       // --user
    QString configFile; // --config

    explicit CliContext(std::function<void(int)> finisher) : m_finisher(std::move(finisher)) {}

    // A line for a person (text mode) or a JSON object on one line (--json).
    void print(const QString &text, const QJsonObject &json) const;
    void printText(const QString &text) const;
    void printJson(const QJsonObject &object) const;
    // Progress and diagnostics go to stderr in both modes.
    void info(const QString &text) const;
    // A refusal of the service: {"code","msg"} in JSON, "refused: msg (code)" in text; exit 1.
    void refuse(const QString &code, const QString &msg);
    // A transport or decoding error: exit 3.
    void transportError(const QString &description);
    // A usage or settings error: exit 2.
    void usageError(const QString &text);

    void finish(int exitCode);
    bool finished() const { return m_finished; }

private:
    std::function<void(int)> m_finisher;
    bool m_finished = false;
};
