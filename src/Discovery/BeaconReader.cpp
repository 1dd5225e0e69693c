/*
 * Turns a downloaded body into list entries in a chain that stops at the first step yielding
 * nothing: ASCII check, marker cut, hex decoding, unscrambling, split. The entries come back
 * unchecked; ServiceDiscovery passes each one through isServiceHost before it builds a URL from
 * it. Nothing is kept between calls.
 */
#include "Discovery/BeaconReader.h"

#include "Storage/Encryption.h"

#include <QHostAddress>
#include <QRegularExpression>

std::optional<QString> BeaconReader::asciiText(const QByteArray &body)
{
    // The cast matters where char is signed: byte 0x80 would be negative there and pass the
    // comparison.
    for (const char byte : body) {
        if (static_cast<unsigned char>(byte) > 0x7f)
            return std::nullopt;
    }
    return QString::fromLatin1(body);
}

std::optional<QString> BeaconReader::payload(const QString &text)
{
    if (!text.contains(QLatin1String(startMarker)))
        return std::nullopt;
    const std::optional<QString> inside = Encryption::getInsideString(
        QStringLiteral("%1|%2").arg(QLatin1String(startMarker), QLatin1String(endMarker)), text);
    if (!inside)
        return std::nullopt;
    // The cut starts one character into the first marker; its other five characters go too.
    return inside->mid(QLatin1String(startMarker).size() - 1);
}

std::optional<QStringList> BeaconReader::domains(const QByteArray &body,
                                                 const QString &discoveryKey)
{
    const std::optional<QString> text = asciiText(body);
    if (!text)
        return std::nullopt;
    const std::optional<QString> hex = payload(*text);
    if (!hex)
        return std::nullopt;
    const std::optional<QString> scrambled = Encryption::convertHexStrToString(*hex);
    if (!scrambled)
        return std::nullopt;
    const std::optional<QString> clear = Encryption::decryptBeaconPayload(*scrambled, discoveryKey);
    // Splitting an empty string would give a list with one empty entry, so an empty text has to
    // fail here.
    if (!clear || clear->isEmpty())
        return std::nullopt;
    return clear->split(QLatin1Char('|'));
}

bool BeaconReader::isServiceHost(const QString &entry)
{
    // The pattern must match the whole entry, so a path or a user part such as "a.example/x"
    // fails.
    static const QRegularExpression host(QRegularExpression::anchoredPattern(QStringLiteral(
        "(?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}"
        "[A-Za-z0-9])?)*|\\[[0-9A-Fa-f:.]+\\])(?::([0-9]{1,5}))?")));
    if (entry.size() > 261)
        return false;
    const QRegularExpressionMatch match = host.match(entry);
    if (!match.hasMatch())
        return false;
    // Brackets hold an IPv6 address, not any run of digits, dots and colons.
    if (entry.startsWith(QLatin1Char('[')) &&
        QHostAddress(entry.mid(1, entry.indexOf(QLatin1Char(']')) - 1)).protocol() !=
            QAbstractSocket::IPv6Protocol)
        return false;
    // The pattern lets any one to five digits through, so 0 and 70000 are turned down only here.
    const QString port = match.captured(1);
    return port.isEmpty() || (port.toInt() >= 1 && port.toInt() <= 65535);
}
