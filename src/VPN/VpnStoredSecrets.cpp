/*
 * Builds a resolver whose copies share one VpnSecretStore, kept alive by the captured shared_ptr
 * after resolver() has returned.
 */
#include "VPN/VpnStoredSecrets.h"

#include "Storage/VpnSecretStore.h"

#include <memory>

VpnSecretResolver VpnStoredSecrets::resolver()
{
    auto keychain = std::make_shared<VpnSecretStore>();
    return [keychain](const QByteArray &reference,
                      std::function<void(const std::optional<QString> &)> done) {
        keychain->secretForReference(reference, std::move(done));
    };
}
