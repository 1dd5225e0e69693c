// One way of running the application's IKEv2 profile on this system (NetworkManager,
// strongSwan's charon, or a simulation). A backend only reports what happened; the connection
// cycle above it decides what to do next.
#pragma once

#include "VPN/VpnConfiguration.h"

#include <QObject>
#include <QString>

#include <functional>

class VpnBackend : public QObject
{
    Q_OBJECT
public:
    // The tunnel states the screens know, numbered as they are stored and compared.
    enum Status {
        Invalid = 0,       // no usable profile
        Disconnected = 1,  // profile present, no tunnel
        Connecting = 2,    // negotiating
        Connected = 3,     // tunnel up, traffic goes through it
        Reasserting = 4,   // re-establishing after a network change
        Disconnecting = 5, // being torn down
    };
    Q_ENUM(Status)

    using LoadCompletion =
        std::function<void(const VpnConfiguration &configuration, const QString &error)>;
    using SaveCompletion = std::function<void(const QString &error)>;

    using QObject::QObject;

    // Short name for messages ("NetworkManager", "strongSwan", "simulated").
    virtual QString name() const = 0;
    // Reads the saved preferences; error is empty on success (an empty configuration when
    // nothing was saved yet). Completion runs later on the main thread.
    virtual void load(LoadCompletion completion) = 0;
    // Persists the preferences; error is empty on success.
    virtual void save(const VpnConfiguration &configuration, SaveCompletion completion) = 0;
    // Starts the saved profile; secrets are resolved from their references now. Returns
    // whether the request was accepted; when not, error says why in words a user can act on.
    virtual bool start(QString *error) = 0;
    virtual void stop() = 0;
    virtual Status status() const = 0;
    // The server of the tunnel that carries traffic, as the system reports it (whoever started
    // it); empty while none is up or the backend cannot tell.
    virtual QString tunnelServer() const = 0;
    // Whether replace() can bring the saved profile up beside a tunnel that is up (two tunnels
    // at once, make-before-break). Without it a change of line breaks before it makes.
    virtual bool canReplace() const { return false; }
    // Brings the saved profile up beside the tunnel that is up and moves the traffic to it;
    // the old tunnel is taken down after. The status stays Connected throughout: replaced()
    // says when the traffic moved, replaceFailed() that the old tunnel still carries it.
    // Returns whether the request was accepted; when not, error says why.
    virtual bool replace(QString *error)
    {
        return refuseStart(error, QStringLiteral("%1 cannot hold two tunnels at once").arg(name()));
    }
    // Asks the system for the tunnel's current state (a new process may not know it yet);
    // done runs once status() reflects it. The default has nothing to ask.
    virtual void refresh(std::function<void()> done)
    {
        QMetaObject::invokeMethod(this, std::move(done), Qt::QueuedConnection);
    }

Q_SIGNALS:
    void statusChanged(VpnBackend::Status status);
    // Something the user must know to make the tunnel work (socket not allowed, plugin missing).
    void problem(const QString &message);
    // The traffic now goes through the tunnel of the saved profile (replace()).
    void replaced();
    // The saved profile's tunnel did not come up; the one before still carries the traffic.
    void replaceFailed(const QString &why);
    // The VPN server answered and refused this client's login (its user name or password):
    // another try with the same account will not do. A problem() with the words follows.
    void loginRefused(const QString &message);

protected:
    // How start() says no: why goes to error when the caller asked for it.
    static bool refuseStart(QString *error, const QString &why)
    {
        if (error)
            *error = why;
        return false;
    }
};
