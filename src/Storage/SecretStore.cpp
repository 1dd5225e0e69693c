#include "Storage/SecretStore.h"

#include <QHash>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {
// The in-memory backend stands in for the desktop's daemon, which is shared by the whole
// session: every store of the same service name sees the same entries.
QHash<QString, QHash<QString, QString>> &memoryEntries()
{
    static QHash<QString, QHash<QString, QString>> entries;
    return entries;
}

void later(std::function<void()> step)
{
    QTimer::singleShot(0, std::move(step));
}

template <typename Job> Job *startJob(const QString &service, const QString &key)
{
    auto *job = new Job(service); // deletes itself once finished
    job->setAutoDelete(true);
    job->setInsecureFallback(false); // never a plain-text file instead of the keyring
    job->setKey(key);
    return job;
}
} // namespace

SecretStore::SecretStore(const QString &service) : SecretStore(service, backendFromEnvironment()) {}

SecretStore::SecretStore(const QString &service, Backend backend)
    : m_service(service), m_backend(backend)
{}

SecretStore::Backend SecretStore::backendFromEnvironment()
{
    return qEnvironmentVariable("ORVANEIP_SECRET_STORE") == QLatin1String("memory")
               ? Backend::Memory
               : Backend::SecretService;
}

void SecretStore::read(const QString &key, ReadCallback done) const
{
    if (m_backend == Backend::Memory) {
        const auto &entries = memoryEntries()[m_service];
        const auto it = entries.constFind(key);
        const std::optional<QString> secret =
            it == entries.cend() ? std::nullopt : std::optional<QString>(*it);
        later([done = std::move(done), secret] { done(secret, QString()); });
        return;
    }
    auto *job = startJob<QKeychain::ReadPasswordJob>(m_service, key);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [done = std::move(done)](QKeychain::Job *j) {
                         auto *reader = static_cast<QKeychain::ReadPasswordJob *>(j);
                         if (reader->error() == QKeychain::NoError)
                             done(reader->textData(), QString());
                         else if (reader->error() == QKeychain::EntryNotFound)
                             done(std::nullopt, QString());
                         else
                             done(std::nullopt, reader->errorString());
                     });
    job->start();
}

void SecretStore::write(const QString &key, const QString &secret, DoneCallback done) const
{
    if (m_backend == Backend::Memory) {
        memoryEntries()[m_service].insert(key, secret);
        later([done = std::move(done)] { done(true, QString()); });
        return;
    }
    auto *job = startJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(secret);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [done = std::move(done)](QKeychain::Job *j) {
                         const bool ok = j->error() == QKeychain::NoError;
                         done(ok, ok ? QString() : j->errorString());
                     });
    job->start();
}

void SecretStore::remove(const QString &key, DoneCallback done) const
{
    if (m_backend == Backend::Memory) {
        memoryEntries()[m_service].remove(key);
        later([done = std::move(done)] { done(true, QString()); });
        return;
    }
    auto *job = startJob<QKeychain::DeletePasswordJob>(m_service, key);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [done = std::move(done)](QKeychain::Job *j) {
                         const bool ok = j->error() == QKeychain::NoError ||
                                         j->error() == QKeychain::EntryNotFound;
                         done(ok, ok ? QString() : j->errorString());
                     });
    job->start();
}

void SecretStore::clearMemory()
{
    memoryEntries().clear();
}
