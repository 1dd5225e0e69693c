// The registry of screens by storyboard ("Login", "Main") and identifier (the class name):
// every screen registers a factory for itself, and navigation instantiates screens by name.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class Storyboard
{
public:
    // Makes a new, parentless instance; the caller takes ownership.
    using Factory = std::function<QObject *()>;

    // The storyboard of that name; created empty on first use.
    static Storyboard &named(const QString &name);

    // Registers (or replaces) the factory of identifier; returns true for static registration.
    bool registerFactory(const QString &identifier, Factory factory);
    bool contains(const QString &identifier) const;
    QStringList identifiers() const;

    // A new instance of identifier, or nullptr (with a console line) when none is registered.
    QObject *instantiate(const QString &identifier) const;

    // The same, cast to T; nullptr when the identifier is missing or of another class.
    template <typename T> T *instantiateAs(const QString &identifier) const
    {
        QObject *object = instantiate(identifier);
        T *typed = qobject_cast<T *>(object);
        if (object && !typed)
            delete object;
        return typed;
    }

    const QString &name() const { return m_name; }

private:
    explicit Storyboard(const QString &name) : m_name(name) {}

    QString m_name;
    QHash<QString, Factory> m_factories;
};

// Registers Class in the storyboard board under its own class name, at program start.
// The UI library is linked as object files, so these registrations are never dropped.
#define STORYBOARD_SCREEN(board, Class)                                                            \
    namespace {                                                                                    \
    const bool registered_##Class =                                                                \
        Storyboard::named(QStringLiteral(board))                                                   \
            .registerFactory(QStringLiteral(#Class), []() -> QObject * { return new Class; });     \
    }
