// Reads the list of service domains out of a downloaded beacon file: the hexadecimal payload
// between the markers, unscrambled with the discovery key.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class BeaconReader
{
public:
    // The markers around the payload: the hexadecimal forms of "[->" and "<-]".
    static constexpr char startMarker[] = "5B2D3E";
    static constexpr char endMarker[] = "3C2D5D";

    // The body as ASCII text; nothing when a byte lies outside 7-bit ASCII.
    static std::optional<QString> asciiText(const QByteArray &body);
    // The hexadecimal payload between the markers of the last marker pair, or nothing when the
    // text has no start marker or no complete pair.
    static std::optional<QString> payload(const QString &text);
    // The domains of a beacon body in list order, or nothing when the body is not a readable
    // beacon (not ASCII, markers missing, payload not hexadecimal or not unscramblable, an
    // empty list).
    static std::optional<QStringList> domains(const QByteArray &body, const QString &discoveryKey);

    // Whether a list entry is a plain host (name, IPv4 or bracketed IPv6 address) with an
    // optional port, so that "http://" + entry + "/" addresses that host and nothing else.
    static bool isServiceHost(const QString &entry);
};
