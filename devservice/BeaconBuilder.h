// Builds the beacon files that tell clients where the service lives: a small GIF picture with
// the scrambled list of service domains hidden after the image data, between the markers.
#pragma once

#include "Platform/ServiceSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;

class BeaconBuilder
{
public:
    BeaconBuilder(QString discoveryKey, QString filler);
    explicit BeaconBuilder(const ServiceSettings &settings);

    // The beacon file for the domains (host names or addresses, with an optional port), or
    // nothing and a reason in error when the list is empty or an entry is no plain host.
    std::optional<QByteArray> build(const QStringList &domains, QString *error = nullptr) const;
    // The hexadecimal payload with its markers, as it stands inside the file.
    QByteArray markedPayload(const QStringList &domains) const;

    // A valid one-pixel GIF89a in 7-bit bytes only, so that the whole beacon reads as ASCII.
    static QByteArray picture();
    // "a.example|b.example" as a list; blanks around the entries are dropped.
    static QStringList domainList(const QString &text);

    // The host and port of a base address ("http://127.0.0.1:8080/" -> "127.0.0.1:8080").
    static QString domainOf(const QString &baseAddress);

    // orvaneip-devservice beacon --config FILE --domains "a|b": writes the beacon to out.
    static int runCommand(const QStringList &arguments, QIODevice &out);

private:
    QString m_discoveryKey;
    QString m_filler;
};
