// Whether a public address may be kept when a change of line brings it: never the address
// held just before; optionally not one of the last K addresses, nor one held within the last
// T minutes. The history it judges by is the client's own record of every address held, so
// the rule holds across restarts and across the window and the command line.
#pragma once

#include "Storage/AddressRecord.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

class AddressRepeatRule
{
    Q_GADGET
public:
    enum class Verdict {
        Fresh,         // not seen within the limits: keep it
        SameAsLast,    // the address held just before
        WithinLast,    // one of the last K addresses
        WithinMinutes, // held within the last T minutes
        Unknown,       // the lookup did not say which address it is: nothing to judge
    };
    Q_ENUM(Verdict)

    // lastAddresses: how many of the newest addresses are not taken again (at least 1, the one
    // in a row); minutes: nor one held within this many minutes (0: no limit by time).
    explicit AddressRepeatRule(int lastAddresses = 1, int minutes = 0);

    int lastAddresses() const { return m_last; }
    int minutes() const { return m_minutes; }

    // The verdict on ip at now, given the history (oldest first) before ip was recorded.
    Verdict judge(const QString &ip, const QList<AddressRecord> &history,
                  const QDateTime &now) const;
    static bool allows(Verdict verdict)
    {
        return verdict == Verdict::Fresh || verdict == Verdict::Unknown;
    }

private:
    int m_last;
    int m_minutes;
};
