/*
 * Keeps one password under a fixed entry name and reduces the secret store's results to simpler
 * callbacks.
 */
#include "Storage/AccountPassword.h"

namespace {
const QString Entry = QStringLiteral("password");
} // namespace

const SecretStore &AccountPassword::store()
{
    static const SecretStore store(QString::fromLatin1(Service));
    return store;
}

void AccountPassword::read(std::function<void(const QString &password, const QString &error)> done)
{
    store().read(Entry, [done = std::move(done)](const std::optional<QString> &secret,
                                                 const QString &error) {
        // No stored secret and a failed read can both give an empty password; only the error text
        // tells them apart.
        if (done)
            done(secret.value_or(QString()), error);
    });
}

void AccountPassword::write(const QString &password, std::function<void(bool ok)> done)
{
    store().write(Entry, password, [done = std::move(done)](bool ok, const QString &) {
        // Calling an empty std::function throws, and done is empty by default.
        if (done)
            done(ok);
    });
}

void AccountPassword::remove(std::function<void(bool ok)> done)
{
    store().remove(Entry, [done = std::move(done)](bool ok, const QString &) {
        if (done)
            done(ok);
    });
}
