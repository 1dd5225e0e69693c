/*
 * Passes calls on to the backend that setBackend() gave it. Without one, start() and replace()
 * fail with the stored refusal, and the queries answer Invalid, false or an empty string.
 */
#include "VPN/VpnConnection.h"

bool VpnConnection::start(QString *error)
{
    if (!m_backend) {
        if (error)
            *error = m_refusal;
        return false;
    }
    return m_backend->start(error);
}

void VpnConnection::stop()
{
    if (m_backend)
        m_backend->stop();
}

bool VpnConnection::canReplace() const
{
    return m_backend && m_backend->canReplace();
}

bool VpnConnection::replace(QString *error)
{
    if (!m_backend) {
        if (error)
            *error = m_refusal;
        return false;
    }
    return m_backend->replace(error);
}

QString VpnConnection::tunnelServer() const
{
    return m_backend ? m_backend->tunnelServer() : QString();
}

VpnBackend::Status VpnConnection::status() const
{
    return m_backend ? m_backend->status() : VpnBackend::Invalid;
}

void VpnConnection::setBackend(VpnBackend *backend, const QString &refusal)
{
    // Held in a QPointer, so a backend deleted by its owner reads as null here.
    m_backend = backend;
    m_refusal = refusal;
}
