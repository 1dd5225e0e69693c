#include "app/cli/CliContext.h"

#include <QJsonDocument>

#include <cstdio>

namespace {

// A progress line waits this long before it shows: quick commands stay quiet.
constexpr int ProgressDelayMs = 1000;

void writeLine(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toUtf8().constData());
    std::fflush(stream);
}

} // namespace

CliContext::CliContext(std::function<void(int)> finisher)
    : m_finisher(std::move(finisher)), m_progressDelay(std::make_unique<QTimer>())
{
    m_progressDelay->setSingleShot(true);
    QObject::connect(m_progressDelay.get(), &QTimer::timeout, m_progressDelay.get(), [this] {
        m_progressDue = true;
        if (!m_progress.isEmpty())
            progress(m_progress);
    });
}

CliContext::~CliContext() = default;

void CliContext::print(const QString &text, const QJsonObject &object) const
{
    // What was in progress has come to a result: a late progress line would be stale.
    m_progress.clear();
    if (json)
        printJson(object);
    else
        printText(text);
}

void CliContext::printText(const QString &text) const
{
    writeLine(stdout, text);
}

void CliContext::printJson(const QJsonObject &object) const
{
    std::fprintf(stdout, "%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

void CliContext::info(const QString &text) const
{
    if (verbose)
        writeLine(stderr, text);
}

void CliContext::note(const QString &text) const
{
    writeLine(stderr, text);
}

void CliContext::progress(const QString &text)
{
    if (json || m_finished || text.isEmpty())
        return;
    m_progress = text;
    if (!m_progressDue) {
        if (!m_progressDelay->isActive())
            m_progressDelay->start(ProgressDelayMs);
        return;
    }
    if (text == m_shownProgress)
        return;
    m_shownProgress = text;
    writeLine(stderr, text);
}

QString CliContext::prefix() const
{
    return command.isEmpty() ? QStringLiteral("orvaneip-cli: ")
                             : QStringLiteral("orvaneip-cli %1: ").arg(command);
}

QString CliContext::kindName(Failure kind)
{
    switch (kind) {
    case Failure::Refused:
        return QStringLiteral("refused");
    case Failure::Transport:
        return QStringLiteral("transport");
    case Failure::Usage:
        return QStringLiteral("usage");
    case Failure::Settings:
        return QStringLiteral("settings");
    case Failure::Decoding:
        return QStringLiteral("decoding");
    }
    return QString();
}

int CliContext::exitCodeOf(Failure kind)
{
    switch (kind) {
    case Failure::Refused:
        return Refused;
    case Failure::Usage:
    case Failure::Settings:
        return Usage;
    case Failure::Transport:
    case Failure::Decoding:
        return Transport;
    }
    return Transport;
}

void CliContext::fail(Failure kind, const QString &message, const QJsonValue &code)
{
    if (m_finished)
        return;
    m_progressDelay->stop();
    if (json) {
        printJson({{QStringLiteral("error"), QJsonObject{{QStringLiteral("kind"), kindName(kind)},
                                                         {QStringLiteral("message"), message},
                                                         {QStringLiteral("code"), code}}}});
    } else {
        QString text = prefix() + message;
        if (kind == Failure::Usage)
            text += command.isEmpty()
                        ? QStringLiteral("\nTry 'orvaneip-cli --help'.")
                        : QStringLiteral("\nTry 'orvaneip-cli %1 --help'.").arg(command);
        writeLine(stderr, text);
    }
    finish(exitCodeOf(kind));
}

void CliContext::refuse(const QString &code, const QString &msg)
{
    if (code == QLatin1String("timeout") && onSessionExpired)
        onSessionExpired();
    const QString quoted =
        msg.isEmpty() ? QStringLiteral("(no message)") : QStringLiteral("\"%1\"").arg(msg);
    const QString text =
        code.isEmpty() ? QStringLiteral("refused by the service: %1").arg(quoted)
                       : QStringLiteral("refused by the service: %1 (code %2)").arg(quoted, code);
    // The JSON object carries the service's own message, unquoted.
    if (json) {
        fail(Failure::Refused, msg, code.isEmpty() ? QJsonValue() : QJsonValue(code));
        return;
    }
    fail(Failure::Refused, text);
}

void CliContext::transportError(const QString &description)
{
    fail(Failure::Transport, description);
}

void CliContext::decodingError(const QString &description)
{
    fail(Failure::Decoding, description);
}

void CliContext::usageError(const QString &text)
{
    fail(Failure::Usage, text);
}

void CliContext::settingsError(const QString &text)
{
    fail(Failure::Settings, text);
}

void CliContext::finish(int exitCode)
{
    if (m_finished)
        return;
    m_finished = true;
    m_progressDelay->stop();
    m_finisher(exitCode);
}
