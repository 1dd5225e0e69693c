// Posts and observes the client's named notifications with the value under the key "info".
#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class QObject;

class QSNotification
{
public:
    // Posts name with user info {"info": value}, or {"info": ""} when no value is given.
    static void post(const QString &name, const QVariant &value = QVariant());
    // Calls handler with the value under "info" for every post of name while observer lives.
    static void observe(const QObject *observer, const QString &name,
                        std::function<void(const QVariant &info)> handler);
};
