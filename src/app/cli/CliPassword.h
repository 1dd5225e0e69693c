// The password a command was given: one line on stdin with --password-stdin, else the
// environment variable ORVANEIP_PASSWORD. Never printed, never logged.
#pragma once

#include "app/cli/CliContext.h"

#include <QString>

#include <optional>

class CliPassword
{
public:
    static std::optional<QString> given(const CliContext &ctx);
};
