// The command line's words for a login or registration that did not succeed.
#pragma once

#include "Client/LoginClient.h"

#include <QString>

class CliAccountText
{
public:
    // What was wrong (the input, or an answer that could not be kept), else the message the
    // result carries (the service's, or the transport's description).
    static QString of(const AccountResult &result);
};
