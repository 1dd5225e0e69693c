#include "app/cli/CliContext.h"

#include "app/cli/CliSchema.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

// A progress line waits this long before it shows: quick commands stay quiet.
constexpr int ProgressDelayMs = 1000;

void writeLine(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toUtf8().constData());
    std::fflush(stream);
}

// One value of a terse row: text as it is (a tab, a line break or a backslash escaped, so that
// a row stays one line of tab-separated fields), numbers without a needless fraction, null as
// nothing, a list comma-separated.
QString terseValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: {
        QString t = value.toString();
        t.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('\t'), QLatin1String("\\t"))
            .replace(QLatin1Char('\n'), QLatin1String("\\n"));
        return t;
    }
    case QJsonValue::Double: {
        const double d = value.toDouble();
        return d == std::floor(d) && std::fabs(d) < 9e15 ? QString::number(qint64(d))
                                                         : QString::number(d, 'g', 15);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: {
        QStringList items;
        for (const QJsonValue &v : value.toArray())
            items << terseValue(v);
        return items.join(QLatin1Char(','));
    }
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return QString();
    }
}

QJsonValue fieldOf(const QJsonObject &object, const QString &path)
{
    QJsonValue v = object;
    for (const QString &part : path.split(QLatin1Char('.')))
        v = v.toObject().value(part);
    return v;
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

bool CliContext::stderrIsTerminal()
{
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    return terminal;
}

void CliContext::print(const QString &text, const QJsonObject &object) const
{
    // What was in progress has come to a result: a late progress line would be stale.
    m_progress.clear();
    if (quiet)
        return;
    if (json)
        printJson(object);
    else if (terse)
        printTerse(object);
    else if (!text.isEmpty())
        printText(text);
}

void CliContext::printTerse(const QJsonObject &object) const
{
    const CliSchema &schema = CliSchema::instance();
    const QString list = schema.records(command);
    QStringList names = fields.isEmpty() ? schema.defaultFields(command) : fields;
    if (names.isEmpty())
        names = object.keys();
    auto row = [&names](const QJsonValue &record) {
        if (!record.isObject())
            return terseValue(record);
        QStringList values;
        for (const QString &name : names)
            values << terseValue(fieldOf(record.toObject(), name));
        return values.join(QLatin1Char('\t'));
    };
    if (!list.isEmpty() && object.value(list).isArray()) {
        for (const QJsonValue &record : object.value(list).toArray())
            writeLine(stdout, row(record));
        return;
    }
    writeLine(stdout, row(object));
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

void CliContext::event(const QJsonObject &object) const
{
    if (json && !quiet)
        printJson(object);
}

void CliContext::info(const QString &text) const
{
    if (verbose)
        writeLine(stderr, text);
}

void CliContext::note(const QString &text) const
{
    if (!quiet)
        writeLine(stderr, prefix() + text);
}

void CliContext::aside(const QString &text) const
{
    if (json || quiet || terse || text.isEmpty())
        return;
    if (verbose || stderrIsTerminal())
        writeLine(stderr, text);
}

void CliContext::progress(const QString &text)
{
    // Progress is for a person watching: a script's or cron's standard error stays clean.
    if (json || quiet || m_finished || text.isEmpty() || (!stderrIsTerminal() && !verbose))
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

QString CliContext::timeoutText() const
{
    return QString::number(timeoutSeconds, 'g', 6);
}

QString CliContext::kindName(Failure kind)
{
    switch (kind) {
    case Failure::Refused:
        return QStringLiteral("refused");
    case Failure::Transport:
        return QStringLiteral("transport");
    case Failure::Tunnel:
        return QStringLiteral("tunnel");
    case Failure::Usage:
        return QStringLiteral("usage");
    case Failure::Settings:
        return QStringLiteral("settings");
    case Failure::Storage:
        return QStringLiteral("storage");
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
    case Failure::Storage:
        return Usage;
    case Failure::Transport:
    case Failure::Tunnel:
    case Failure::Decoding:
        return Transport;
    }
    return Transport;
}

void CliContext::fail(Failure kind, const QString &message, const QJsonValue &code, int exitCode)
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
    finish(exitCode >= 0 ? exitCode : exitCodeOf(kind));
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

void CliContext::storageError(const QString &text)
{
    fail(Failure::Storage, text);
}

void CliContext::finish(int exitCode)
{
    if (m_finished)
        return;
    m_finished = true;
    m_progressDelay->stop();
    m_finisher(exitCode);
}
