// What the caller of a client operation hears back: exactly one of success, refused (the
// service said no, with its code and message) and failed (no usable answer), or unanswered
// for an answer whose ret is neither 0 nor 1. Each may be left empty.
#pragma once

#include "Network/RequestError.h"

#include <QString>

#include <functional>

template <typename Record> struct ReplyHandlers
{
    std::function<void(const Record &record)> success = {};
    std::function<void(const QString &code, const QString &msg)> refused = {};
    std::function<void(const RequestError &error)> failed = {};
    std::function<void(const Record &record)> unanswered = {};
};
