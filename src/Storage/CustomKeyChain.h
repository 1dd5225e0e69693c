// The VPN secrets ("password", "PSK") under the service "OrvaneIP" of the secret store, handed
// to the VPN profile as references that the tunnel resolves only when it connects.
#pragma once

#include "Storage/Encryption.h"
#include "Storage/SecretStore.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class CustomKeyChain
{
public:
    static constexpr auto kService = "OrvaneIP";
    static constexpr auto kPasswordIdentifier = "password";
    static constexpr auto kSharedSecretIdentifier = "PSK";

    CustomKeyChain();
    explicit CustomKeyChain(SecretStore::Backend backend);

    // The attributes that name the item of an identifier (class, service, account, generic).
    QVariantMap newSearchDictionary(const QString &identifier) const;

    // Deletes the identifier's item, then stores the secret; stored reports the add's success.
    void createKeychainValue(const QString &secret, const QString &identifier,
                             std::function<void(bool stored)> done) const;
    // The persistent reference of the identifier's item, or nothing when there is no item.
    void searchKeychainCopyMatching(
        const QString &identifier,
        std::function<void(const std::optional<QByteArray> &reference)> done) const;
    // The secret a reference stands for; nothing for an unknown, foreign or deleted one.
    void secretForReference(const QByteArray &reference,
                            std::function<void(const std::optional<QString> &secret)> done) const;
    // Removes the identifier's item (logout, profile removal).
    void deleteKeychainValue(const QString &identifier, std::function<void(bool ok)> done) const;

    // The text codecs, under the names the rest of the client knows them by.
    static QString md5String(const QString &text) { return Encryption::md5String(text); }
    static QString base64EncodingWithData(const QString &text)
    {
        return Encryption::base64EncodingWithData(text);
    }
    static std::optional<QString> base64ToString(const QString &base64)
    {
        return Encryption::base64ToString(base64);
    }
    static std::optional<QString> doEor(const QString &text, const QString &key)
    {
        return Encryption::doEor(text, key);
    }
    static std::optional<QString> getInsideString(const QString &pattern, const QString &text)
    {
        return Encryption::getInsideString(pattern, text);
    }
    static std::optional<QString> convertHexStrToString(const QString &hex)
    {
        return Encryption::convertHexStrToString(hex);
    }
    static bool validateNumber(const QString &text) { return Encryption::validateNumber(text); }

private:
    static QByteArray referenceFor(const QString &identifier);
    static std::optional<QString> identifierOf(const QByteArray &reference);

    SecretStore m_store;
};
