#include "Client/AddressLog.h"

#include "Client/ConnectionCycle.h"
#include "Client/LineRecords.h"
#include "Storage/AddressHistory.h"
#include "Storage/RecentLines.h"
#include "VPN/VpnManager.h"

AddressLog::AddressLog(ConnectionCycle *cycle, AddressHistory *history, RecentLines *recent,
                       QObject *parent)
    : QObject(parent), m_cycle(cycle), m_history(history), m_recent(recent),
      m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    connect(cycle, &ConnectionCycle::lineRequested, this,
            [this](const ServiceLine &line) { m_requested = LineRecords::saved(line); });
    connect(cycle, &ConnectionCycle::displayChanged, this, [this](ConnectionCycle::Display d) {
        if (d == ConnectionCycle::Display::Connected)
            connected();
        else
            left();
    });
    // The traffic moved to the next line's tunnel while the old one was still up: the old
    // address is let go, and the next line is the one connected to, at that moment.
    connect(cycle, &ConnectionCycle::tunnelSwitched, this, [this] {
        left();
        connected();
    });
    connect(cycle, &ConnectionCycle::publicAddressChanged, this, &AddressLog::addressFound);
    // An address that cannot be looked up was held all the same.
    connect(cycle, &ConnectionCycle::publicAddressFailed, this,
            [this] { addressFound(QString(), QString(), QString()); });
}

void AddressLog::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); };
}

void AddressLog::connected()
{
    if (m_up)
        return;
    m_up = true;
    m_recorded = false;
    m_connectedAt = m_clock();
    // A tunnel this program did not ask for (an earlier run's) leads to the profile's server.
    SavedLine line = m_requested;
    const auto &profile = VpnManager::sharedManager().protocolConfiguration();
    const QString server = profile ? profile->serverAddress : QString();
    if (!server.isEmpty() && line.ipNum != server) {
        line = SavedLine();
        line.ipNum = server;
        line.ip = server;
    }
    m_line = completed(line);
    if (m_recent && m_line.isValid()) {
        QString error;
        report(m_recent->use(m_line, m_connectedAt, &error), error);
    }
}

void AddressLog::addressFound(const QString &ip, const QString &province, const QString &city)
{
    if (!m_up || !m_history || (m_recorded && ip == m_heldIp))
        return;
    if (m_recorded) {
        // The tunnel moved to a new address without going down (a new line made before the
        // old one was let go): the old record ends where this one begins.
        m_connectedAt = m_clock();
        m_line = completed(m_requested);
    }
    m_recorded = true;
    m_heldIp = ip;
    // The same holding seen again by a later program (status, a second rotate): one record.
    const auto current = m_history->current();
    if (current && current->ip == ip && current->line.ipNum == m_line.ipNum)
        return;
    AddressRecord record;
    record.start = m_connectedAt;
    record.ip = ip;
    record.province = province;
    record.city = city;
    record.line = m_line;
    QString error;
    report(m_history->begin(record, &error), error);
}

void AddressLog::left()
{
    if (!m_up)
        return;
    m_up = false;
    m_connectedAt = QDateTime();
    if (!m_recorded || !m_history)
        return;
    QString error;
    report(m_history->finish(m_heldIp, m_clock(), &error), error);
}

SavedLine AddressLog::completed(SavedLine line) const
{
    if (!line.name.isEmpty() || !m_recent)
        return line;
    for (const RecentLines::Entry &entry : m_recent->entries())
        if (entry.line.ipNum == line.ipNum)
            return entry.line;
    return line;
}

void AddressLog::report(bool ok, const QString &error)
{
    if (!ok)
        Q_EMIT writeFailed(error);
}
