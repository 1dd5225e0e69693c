// One public address the client held: when, through which line, and where the address is
// located by the public-address lookup.
#pragma once

#include "Storage/SavedLine.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

struct AddressRecord
{
    QDateTime start; // the address was first seen
    // The address was left; invalid while it is still held, or when the program that held it
    // ended before the tunnel did and nobody saw the end.
    QDateTime end;
    QString ip;       // the public address
    QString province; // where the lookup places it
    QString city;
    SavedLine line; // the line the tunnel led to

    bool isOpen() const { return !end.isValid(); }
    // Seconds from start to end; nothing while the end is unknown.
    std::optional<double> heldSeconds() const;
    // The last moment the address is known to have been held: the end, else now while open.
    QDateTime lastHeld(const QDateTime &now) const { return isOpen() ? now : end; }

    // Times in UTC, ISO 8601 with milliseconds.
    QJsonObject toJson() const;
    static std::optional<AddressRecord> fromJson(const QJsonObject &object);
};
