// Keeps the record of every public address held and of the lines connected to, from what the
// connection cycle reports: an address found after a connection begins a record (its line,
// where the address is located), the tunnel going down ends it, and each line the tunnel came
// up to becomes the newest recent line. Both programs attach one to their cycle.
#pragma once

#include "Network/ServiceLine.h"
#include "Storage/SavedLine.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>

class AddressHistory;
class ConnectionCycle;
class RecentLines;

class AddressLog : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    AddressLog(ConnectionCycle *cycle, AddressHistory *history, RecentLines *recent,
               QObject *parent = nullptr);

    // The time records are stamped with (the system's clock unless a test sets one).
    void setClock(Clock clock);

    // The line the tunnel leads to now, as far as it is known.
    const SavedLine &line() const { return m_line; }
    // When the tunnel of the address held now came up; invalid while none is up.
    QDateTime connectedAt() const { return m_connectedAt; }

Q_SIGNALS:
    // A record could not be written (the disk is full, the folder not writable).
    void writeFailed(const QString &error);

private:
    void connected();
    void addressFound(const QString &ip, const QString &province, const QString &city);
    void left();
    // Fills in a line known only by its address from the recent lines.
    SavedLine completed(SavedLine line) const;
    void report(bool ok, const QString &error);

    QPointer<ConnectionCycle> m_cycle;
    QPointer<AddressHistory> m_history;
    QPointer<RecentLines> m_recent;
    Clock m_clock;
    SavedLine m_requested; // the line of the last connect request
    SavedLine m_line;      // the line of the tunnel that is up
    QDateTime m_connectedAt;
    QString m_heldIp; // the address recorded for that tunnel
    bool m_up = false;
    bool m_recorded = false;
};
