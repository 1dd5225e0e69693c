/*
 * Reads, writes and removes secrets through QtKeychain jobs or, with the memory backend, in a hash
 * held by the process. Either way the answer comes through the callback from the event loop, after
 * the call has returned, so the calling thread must run one. startJob() prepares a job;
 * whenAnswered() starts it and lets through either its result or a time-out. The callbacks capture
 * no pointer to the store, so it may be destroyed while an answer is pending.
 */
#include "Storage/SecretStore.h"

#include <QHash>
#include <QTimer>

#include <memory>
#include <utility>

#include <qt6keychain/keychain.h>

namespace {
// The in-memory backend stands in for the desktop's daemon, which is shared by the whole
// session: every store of the same service name sees the same entries.
QHash<QString, QHash<QString, QString>> &memoryEntries()
{
    // Service name first, then key, so two services can use the same key without meeting.
    static QHash<QString, QHash<QString, QString>> entries;
    return entries;
}

void later(std::function<void()> step)
{
    // A zero timer fires only once control is back in the event loop, which keeps memory answers
    // as late as those of the keyring.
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

// A locked keyring with nobody at its unlock prompt (a session without a desktop) never
// answers. The caller hears of it after this long instead of waiting for ever; the job itself
// stays, so a late unlock still stores the secret.
constexpr std::chrono::milliseconds kDefaultAnswerTimeout{30000};

std::chrono::milliseconds &answerTimeoutSetting()
{
    // One value for the whole process, not one for each store.
    static std::chrono::milliseconds timeout = kDefaultAnswerTimeout;
    return timeout;
}

// Calls finished with the job's answer, or timedOut once the answer time-out passes without
// one; never both.
void whenAnswered(QKeychain::Job *job, std::function<void(QKeychain::Job *)> finished,
                  std::function<void(const QString &error)> timedOut)
{
    // Shared by both lambdas: the first to run gets false from std::exchange and leaves true
    // behind, so the other returns without calling anything. It is on the heap because both
    // outlive this function.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [answered, finished = std::move(finished)](QKeychain::Job *j) {
                         if (std::exchange(*answered, true))
                             return;
                         finished(j);
                     });
    // Read once, so the error text names the time this call really waited: 1500 ms reads as "1.5
    // s".
    const std::chrono::milliseconds timeout = answerTimeoutSetting();
    // With job as the context object, a timer still pending when the job deletes itself is
    // dropped.
    QTimer::singleShot(timeout, job, [answered, timeout, timedOut = std::move(timedOut)] {
        if (std::exchange(*answered, true))
            return;
        timedOut(QStringLiteral("the Secret Service did not answer within %1 s; is the keyring "
                                "locked with nobody to unlock it?")
                     .arg(double(timeout.count()) / 1000.0));
    });
    // Started last, once the connection and the timer are both in place, so that no answer is
    // missed.
    job->start();
}
} // namespace

SecretStore::SecretStore(const QString &service) : SecretStore(service, backendFromEnvironment()) {}

SecretStore::SecretStore(const QString &service, Backend backend)
    : m_service(service), m_backend(backend)
{}

SecretStore::Backend SecretStore::backendFromEnvironment()
{
    // The match is exact, so "Memory" with a capital selects the Secret Service.
    return qEnvironmentVariable("ORVANEIP_SECRET_STORE") == QLatin1String("memory")
               ? Backend::Memory
               : Backend::SecretService;
}

void SecretStore::read(const QString &key, ReadCallback done) const
{
    if (m_backend == Backend::Memory) {
        const auto &entries = memoryEntries()[m_service];
        const auto it = entries.constFind(key);
        // Copied now, so the answer holds the entry as it was at the time of the call, even if
        // write() or clearMemory() runs before the callback.
        const std::optional<QString> secret =
            it == entries.cend() ? std::nullopt : std::optional<QString>(*it);
        later([done = std::move(done), secret] { done(secret, QString()); });
        return;
    }
    // Both the result and the time-out need the callback, so they share it; whenAnswered() lets
    // just one of them call it.
    auto shared = std::make_shared<ReadCallback>(std::move(done));
    whenAnswered(
        startJob<QKeychain::ReadPasswordJob>(m_service, key),
        [shared](QKeychain::Job *j) {
            auto *reader = static_cast<QKeychain::ReadPasswordJob *>(j);
            // A missing entry is an answer, not a failure: the empty error is how a caller tells
            // "nothing stored" from "could not read".
            if (reader->error() == QKeychain::NoError)
                (*shared)(reader->textData(), QString());
            else if (reader->error() == QKeychain::EntryNotFound)
                (*shared)(std::nullopt, QString());
            else
                (*shared)(std::nullopt, reader->errorString());
        },
        [shared](const QString &error) { (*shared)(std::nullopt, error); });
}

void SecretStore::write(const QString &key, const QString &secret, DoneCallback done) const
{
    if (m_backend == Backend::Memory) {
        // The entry changes at once and only the answer waits, so a read() straight after this
        // finds the new secret.
        memoryEntries()[m_service].insert(key, secret);
        later([done = std::move(done)] { done(true, QString()); });
        return;
    }
    auto *job = startJob<QKeychain::WritePasswordJob>(m_service, key);
    // The secret must be set before whenAnswered() starts the job.
    job->setTextData(secret);
    auto shared = std::make_shared<DoneCallback>(std::move(done));
    // A time-out reports false while the job lives on, so false does not prove that the secret was
    // not stored.
    whenAnswered(
        job,
        [shared](QKeychain::Job *j) {
            const bool ok = j->error() == QKeychain::NoError;
            (*shared)(ok, ok ? QString() : j->errorString());
        },
        [shared](const QString &error) { (*shared)(false, error); });
}

void SecretStore::remove(const QString &key, DoneCallback done) const
{
    if (m_backend == Backend::Memory) {
        memoryEntries()[m_service].remove(key);
        later([done = std::move(done)] { done(true, QString()); });
        return;
    }
    auto shared = std::make_shared<DoneCallback>(std::move(done));
    whenAnswered(
        startJob<QKeychain::DeletePasswordJob>(m_service, key),
        [shared](QKeychain::Job *j) {
            // EntryNotFound counts as success, as in the memory branch, where removing an absent
            // key also answers true.
            const bool ok =
                j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound;
            (*shared)(ok, ok ? QString() : j->errorString());
        },
        [shared](const QString &error) { (*shared)(false, error); });
}

void SecretStore::clearMemory()
{
    // Stores that still exist lose their entries too, but a read() already waiting to answer keeps
    // its own copy.
    memoryEntries().clear();
}

std::chrono::milliseconds SecretStore::answerTimeout()
{
    return answerTimeoutSetting();
}

void SecretStore::setAnswerTimeout(std::chrono::milliseconds timeout)
{
    answerTimeoutSetting() = timeout;
}
