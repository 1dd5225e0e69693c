// The password of the last password login, kept in the secret store (service "OrvaneIP
// Account", never the VPN items' service) so that a remembered login can log in again.
#pragma once

#include "Storage/SecretStore.h"

#include <QString>

#include <functional>

class AccountPassword
{
public:
    // The secret-store service of the account password.
    static constexpr auto Service = "OrvaneIP Account";

    // The kept password, "" when there is none; error is empty unless the store failed. The
    // callback arrives later on the main thread.
    static void read(std::function<void(const QString &password, const QString &error)> done);
    static void write(const QString &password, std::function<void(bool ok)> done = {});
    static void remove(std::function<void(bool ok)> done = {});

private:
    static const SecretStore &store();
};
