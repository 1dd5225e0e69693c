// The VPN secrets ("password", "PSK") under the service "OrvaneIP" of the secret store, handed
// to the VPN profile as references that the tunnel resolves only when it connects.
#pragma once

#include "Storage/SecretStore.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class VpnSecretStore
{
public:
    static constexpr auto kService = "OrvaneIP";
    static constexpr auto kPasswordIdentifier = "password";
    static constexpr auto kSharedSecretIdentifier = "PSK";

    VpnSecretStore();
    explicit VpnSecretStore(SecretStore::Backend backend);

    // Stores the secret as the identifier's item (an item already holding it is kept); stored
    // reports whether the item holds it now.
    void storeSecret(const QString &secret, const QString &identifier,
                     std::function<void(bool stored)> done) const;
    // The persistent reference of the identifier's item, or nothing when there is no item.
    void findReference(const QString &identifier,
                       std::function<void(const std::optional<QByteArray> &reference)> done) const;
    // The secret a reference stands for; nothing for an unknown, foreign or deleted one.
    void secretForReference(const QByteArray &reference,
                            std::function<void(const std::optional<QString> &secret)> done) const;
    // Removes the identifier's item (logout, profile removal).
    void removeSecret(const QString &identifier, std::function<void(bool ok)> done) const;

private:
    static QByteArray referenceFor(const QString &identifier);
    static std::optional<QString> identifierOf(const QByteArray &reference);

    SecretStore m_store;
};
