/*
 * Builds a resolver whose copies share one CustomKeyChain, kept alive by the captured shared_ptr
 * after resolver() has returned.
 */
#include "VPN/VpnKeychainSecrets.h"

#include "Storage/CustomKeyChain.h"

#include <memory>

VpnSecretResolver VpnKeychainSecrets::resolver()
{
    auto keychain = std::make_shared<CustomKeyChain>();
    return [keychain](const QByteArray &reference,
                      std::function<void(const std::optional<QString> &)> done) {
        keychain->secretForReference(reference, std::move(done));
    };
}
