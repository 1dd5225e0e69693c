#include "app/cli/CliContext.h"

#include <QJsonDocument>

#include <cstdio>

void CliContext::print(const QString &text, const QJsonObject &object) const
{
    if (json)
        printJson(object);
    else
        printText(text);
}

void CliContext::printText(const QString &text) const
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

void CliContext::printJson(const QJsonObject &object) const
{
    std::fprintf(stdout, "%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

void CliContext::info(const QString &text) const
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

void CliContext::refuse(const QString &code, const QString &msg)
{
    print(QStringLiteral("refused: %1 (%2)").arg(msg, code),
          {{QStringLiteral("code"), code}, {QStringLiteral("msg"), msg}});
    finish(Refused);
}

void CliContext::transportError(const QString &description)
{
    if (json)
        printJson({{QStringLiteral("error"), description}});
    else
        info(QStringLiteral("error: %1").arg(description));
    finish(Transport);
}

void CliContext::usageError(const QString &text)
{
    info(QStringLiteral("orvaneip-cli: %1").arg(text));
    finish(Usage);
}

void CliContext::finish(int exitCode)
{
    if (m_finished)
        return;
    m_finished = true;
    m_finisher(exitCode);
}
