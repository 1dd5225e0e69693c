// The tunnel of the application's VPN profile: start, stop and the current status, as the
// shared manager's connection object offers them.
#pragma once

#include "VPN/VpnBackend.h"

#include <QObject>
#include <QPointer>

class VpnConnection : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks the backend to bring the saved profile up; true when the request was accepted.
    // When refused, error (if given) says why in words a user can act on.
    bool start(QString *error = nullptr);
    void stop();
    VpnBackend::Status status() const;

    // The backend that runs the tunnel; nothing when none could be chosen (why: refusal).
    void setBackend(VpnBackend *backend, const QString &refusal);

private:
    QPointer<VpnBackend> m_backend;
    QString m_refusal;
};
