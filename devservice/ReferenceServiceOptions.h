// How a reference service starts: its seed, its accounts and the few switches tests need.
#pragma once

#include "devservice/LineCatalogue.h"
#include "devservice/SeedAccount.h"

#include <QList>
#include <QString>
#include <QStringList>

struct ReferenceServiceOptions
{
    quint32 seed = 1;
    // The accounts held from the start; the demo accounts unless replaced.
    QList<SeedAccount> accounts = SeedAccount::demoAccounts();
    // The lookup answers the caller's own address (for tests through a real tunnel).
    bool lookupReportsPeer = false;
    // A QR code is confirmed for qrAutoConfirmUser after this many polls; 0 = only when a
    // test or the confirmation page confirms it.
    int qrAutoConfirmAfterPolls = 0;
    QString qrAutoConfirmUser = QStringLiteral("demo01");
    int timestampWindowSeconds = 300;
    bool logRequests = false;
    // The newest client build the login answers announce ("MAC_UP_VERSION_IN"); empty means
    // the build number of this program, so no update is offered.
    QString clientVersion;
    // The domains the beacon at "quessa/bg.gif" lists; the service's own when empty.
    QStringList beaconDomains;
    // Lines on addresses of a test's own (a VPN server in a namespace), listed beside the
    // generated ones.
    QStringList extraLines;
    // The lines served instead of the generated catalogue (real VPN servers): the line list,
    // the search and the random line know these only.
    QList<LineCatalogue::ServedLine> servedLines;

    static ReferenceServiceOptions withDemoAccounts() { return ReferenceServiceOptions{}; }
};
