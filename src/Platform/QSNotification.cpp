/*
 * Wraps one value into a single-entry user-info map for the default notification centre and
 * unwraps it for observers, so both functions must use the same key.
 */
#include "Platform/QSNotification.h"

#include "Platform/NotificationCenter.h"

void QSNotification::post(const QString &name, const QVariant &value)
{
    // A missing value travels as an empty string, never as an invalid QVariant.
    NotificationCenter::defaultCenter().post(
        name, {{QStringLiteral("info"), value.isValid() ? value : QVariant(QString())}});
}

void QSNotification::observe(const QObject *observer, const QString &name,
                             std::function<void(const QVariant &info)> handler)
{
    NotificationCenter::defaultCenter().addObserver(
        observer, name, [handler = std::move(handler)](const QVariantMap &userInfo) {
            handler(userInfo.value(QStringLiteral("info")));
        });
}
