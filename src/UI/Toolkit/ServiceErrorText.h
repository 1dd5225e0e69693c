// The words a user reads when a service request brought no answer: what happened and what to
// do, in the client's language; the system's own description goes to the console.
#pragma once

#include "Network/RequestError.h"

#include <QCoreApplication>
#include <QString>

class ServiceErrorText
{
public:
    static QString unreachable() { return QCoreApplication::translate("ServiceErrorText", "无法连接服务，请检查网络后重试"); }

    // The text for error, after printing its technical description on the console.
    static QString of(const RequestError &error);
    // Whether error says nothing answered at all (the service is down or out of reach).
    static bool isUnreachable(const RequestError &error);
};
