#include "Storage/VpnSecretStore.h"

#include <QTimer>

namespace {
// References name the item, never carry the secret; the prefix keeps them to this store.
constexpr char kReferencePrefix[] = "orvaneip-vpn-secret:";
} // namespace

VpnSecretStore::VpnSecretStore() : m_store(QString::fromLatin1(kService)) {}

VpnSecretStore::VpnSecretStore(SecretStore::Backend backend)
    : m_store(QString::fromLatin1(kService), backend)
{}

void VpnSecretStore::storeSecret(const QString &secret, const QString &identifier,
                                 std::function<void(bool stored)> done) const
{
    // An item that holds the secret already stays: every change makes the keyring write its
    // file to the disk, and each connect stores the profile's password again. Otherwise delete
    // before add; the delete's own result does not matter.
    const SecretStore store = m_store;
    m_store.read(identifier, [store, secret, identifier, done = std::move(done)](
                                 const std::optional<QString> &stored, const QString &) {
        if (stored && *stored == secret) {
            if (done)
                done(true);
            return;
        }
        store.remove(identifier, [store, secret, identifier, done](bool, const QString &) {
            store.write(identifier, secret, [done](bool ok, const QString &) {
                if (done)
                    done(ok);
            });
        });
    });
}

void VpnSecretStore::findReference(
    const QString &identifier,
    std::function<void(const std::optional<QByteArray> &reference)> done) const
{
    m_store.read(identifier, [identifier, done = std::move(done)](
                                 const std::optional<QString> &secret, const QString &) {
        if (done)
            done(secret ? std::optional<QByteArray>(referenceFor(identifier)) : std::nullopt);
    });
}

void VpnSecretStore::secretForReference(
    const QByteArray &reference,
    std::function<void(const std::optional<QString> &secret)> done) const
{
    const std::optional<QString> identifier = identifierOf(reference);
    if (!identifier) {
        // Answer later all the same, so callers see one behaviour.
        QTimer::singleShot(0, [done = std::move(done)] {
            if (done)
                done(std::nullopt);
        });
        return;
    }
    m_store.read(*identifier,
                 [done = std::move(done)](const std::optional<QString> &secret, const QString &) {
                     if (done)
                         done(secret);
                 });
}

void VpnSecretStore::removeSecret(const QString &identifier,
                                  std::function<void(bool ok)> done) const
{
    m_store.remove(identifier, [done = std::move(done)](bool ok, const QString &) {
        if (done)
            done(ok);
    });
}

QByteArray VpnSecretStore::referenceFor(const QString &identifier)
{
    return QByteArray(kReferencePrefix) + identifier.toUtf8().toHex();
}

std::optional<QString> VpnSecretStore::identifierOf(const QByteArray &reference)
{
    if (!reference.startsWith(kReferencePrefix))
        return std::nullopt;
    const QByteArray hex = reference.mid(int(sizeof(kReferencePrefix)) - 1);
    const QByteArray id = QByteArray::fromHex(hex);
    if (id.isEmpty() || id.toHex() != hex.toLower())
        return std::nullopt;
    return QString::fromUtf8(id);
}
