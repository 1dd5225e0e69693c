// Secrets of one service name, kept by the desktop's Secret Service (or in memory for tests and
// throwaway runs). Stores of different service names never see each other's entries.
#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class SecretStore
{
public:
    enum class Backend {
        SecretService, // the freedesktop Secret Service on the session bus
        Memory,        // this process only; gone when it ends
    };

    // Found: the secret. Not found: nothing and an empty error. Failure: nothing and a reason.
    using ReadCallback =
        std::function<void(const std::optional<QString> &secret, const QString &error)>;
    using DoneCallback = std::function<void(bool ok, const QString &error)>;

    // A store for one service name on the backend that ORVANEIP_SECRET_STORE chooses.
    explicit SecretStore(const QString &service);
    SecretStore(const QString &service, Backend backend);

    // "memory" selects the in-memory store; anything else (or nothing) the Secret Service.
    static Backend backendFromEnvironment();

    const QString &service() const { return m_service; }
    Backend backend() const { return m_backend; }

    // Each call answers exactly once, later, on the calling thread's event loop, even when
    // this object is gone by then. Secrets never appear in error texts or logs.
    void read(const QString &key, ReadCallback done) const;
    void write(const QString &key, const QString &secret, DoneCallback done) const;
    // Removing an entry that does not exist succeeds.
    void remove(const QString &key, DoneCallback done) const;

    // Empties the in-memory entries of every service (between test cases).
    static void clearMemory();

    // How long a Secret Service call waits before it reports that nobody answered (a locked
    // keyring whose unlock prompt nobody sees). 30 s; applies to calls started afterwards.
    static std::chrono::milliseconds answerTimeout();
    static void setAnswerTimeout(std::chrono::milliseconds timeout);

private:
    QString m_service;
    Backend m_backend;
};
