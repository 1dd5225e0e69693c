// The leak-protection table in nftables: the scripts that put it in place, move what it lets
// out (IKE servers, the service's endpoints), take it away, and the reading of its listing. Our
// table is the only one ever named; the rest of the machine's firewall is never listed, flushed or
// changed.
#pragma once

#include "FirewallRequest.h"

#include <QByteArray>

#include <optional>

struct FirewallState
{
    bool enabled = false;
    QStringList ikeServers;
    QList<FirewallEndpoint> services;
    // Written by a helper before the service's endpoints were let out: moving what is allowed
    // replaces it whole.
    bool withoutServiceSets = false;
    QString tunnel;
    bool allowLan = false;
    quint64 droppedPackets = 0;
    // The user who put the table up; nothing for a table that does not say.
    std::optional<uint> owner;
};

class FirewallRuleset
{
public:
    static constexpr char Family[] = "inet";
    static constexpr char Table[] = "orvaneip";

    // Replaces our table by a fresh one for request in one transaction: the old rules hold
    // until the new ones are in, so there is never a moment without either. The table keeps
    // owner, the user who asked, for the next run of the helper.
    static QByteArray enableScript(const FirewallRequest &request, uint owner);
    // Moves the allowed IKE servers and service endpoints in one transaction; fails when the
    // table is not there.
    static QByteArray updateAllowedScript(const FirewallAllowed &allowed);
    // Takes our table away, also when it is not there.
    static QByteArray disableScript();
    // The state from `nft -j list table inet orvaneip`; nothing when the listing is not ours.
    static std::optional<FirewallState> parseListing(const QByteArray &json);
};
