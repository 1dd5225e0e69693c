// A tunnel whose status the test sets directly, for the statuses the simulated tunnel never
// passes through on its own (invalid, reasserting). It starts nothing, or refuses to start when
// told to; a stop of a tunnel it reports up reports it down.
#pragma once

#include "VPN/VpnBackend.h"

#include <QTimer>

class ScriptedStatusBackend : public VpnBackend
{
public:
    QString name() const override { return QStringLiteral("scripted"); }
    void load(LoadCompletion completion) override
    {
        QTimer::singleShot(0, this, [completion] { completion(VpnConfiguration{}, QString()); });
    }
    void save(const VpnConfiguration &, SaveCompletion completion) override
    {
        QTimer::singleShot(0, this, [completion] { completion(QString()); });
    }
    bool start(QString *error) override
    {
        if (refuseStart.isEmpty())
            return true;
        if (error)
            *error = refuseStart;
        return false;
    }
    void stop() override
    {
        if (m_status == Connected || m_status == Reasserting)
            QTimer::singleShot(0, this, [this] { report(Disconnected); });
    }
    Status status() const override { return m_status; }
    QString tunnelServer() const override { return QString(); }

    void report(Status status)
    {
        m_status = status;
        Q_EMIT statusChanged(status);
    }

    // Set: every start is refused with this reason.
    QString refuseStart;

private:
    Status m_status = Disconnected;
};
