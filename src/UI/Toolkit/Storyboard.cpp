/*
 * Keeps one registry per name, each mapping identifiers to factories; instantiate() runs the
 * matching factory afresh on each call.
 */
#include "UI/Toolkit/Storyboard.h"

#include <QDebug>

#include <map>
#include <memory>

Storyboard &Storyboard::named(const QString &name)
{
    // Function-local so that registrations made during static initialisation find it.
    static std::map<QString, std::unique_ptr<Storyboard>> boards;
    auto it = boards.find(name);
    // The constructor is private, which rules out std::make_unique, so the board is created with
    // new here.
    if (it == boards.end())
        it = boards.emplace(name, std::unique_ptr<Storyboard>(new Storyboard(name))).first;
    return *it->second;
}

bool Storyboard::registerFactory(const QString &identifier, Factory factory)
{
    m_factories.insert(identifier, std::move(factory));
    return true;
}

bool Storyboard::contains(const QString &identifier) const
{
    return m_factories.contains(identifier);
}

QStringList Storyboard::identifiers() const
{
    QStringList ids = m_factories.keys();
    // QHash gives its keys in no dependable order; sorting makes the list repeatable.
    ids.sort();
    return ids;
}

QObject *Storyboard::instantiate(const QString &identifier) const
{
    const auto it = m_factories.constFind(identifier);
    if (it == m_factories.constEnd()) {
        qInfo().noquote() << "storyboard" << m_name << "has no screen" << identifier;
        return nullptr;
    }
    QObject *object = (*it)();
    // A name the screen set for itself wins; only an unnamed object takes the identifier.
    if (object && object->objectName().isEmpty())
        object->setObjectName(identifier);
    return object;
}
