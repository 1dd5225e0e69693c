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
    // Whether replace() can bring the saved profile up beside the tunnel that is up.
    bool canReplace() const;
    // Brings the saved profile up beside the tunnel that is up and moves the traffic to it
    // (the manager's tunnelReplaced() or replaceFailed() follow); false with error when refused.
    bool replace(QString *error = nullptr);
    // The server the tunnel that is up leads to, as the system reports it.
    QString tunnelServer() const;

    // The backend that runs the tunnel; nothing when none could be chosen (why: refusal).
    void setBackend(VpnBackend *backend, const QString &refusal);

private:
    QPointer<VpnBackend> m_backend;
    QString m_refusal;
};
