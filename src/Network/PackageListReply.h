// The package catalogue.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/Package.h"
#include "Network/ReplyEnvelope.h"

#include <QList>

#include <optional>

// Places the catalogue in the envelope as an optional list, so callers can tell a missing payload
// from a catalogue that has no packages.
struct PackageListReply : ReplyEnvelope
{
    std::optional<QList<Package>> ret_data;

    static const JsonFields<PackageListReply> &jsonFields()
    {
        static const auto fields = ReplyEnvelope::envelopeFields<PackageListReply>().add(
            "ret_data", &PackageListReply::ret_data);
        return fields;
    }
};
