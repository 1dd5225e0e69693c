// A bare public address.
#pragma once

#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

// Reads just the ip text from an answer object; other keys are ignored when the table runs.
struct KRGetIPModelIP
{
    std::optional<QString> ip;

    static const JsonFields<KRGetIPModelIP> &jsonFields()
    {
        static const auto fields = JsonFields<KRGetIPModelIP>().add("ip", &KRGetIPModelIP::ip);
        return fields;
    }
};
