// The record of addresses and lines kept from what the connection cycle reports, against the
// reference service and the simulated tunnel, with an injected clock: a connection begins a
// record with its line, a cycle's reconnect ends it and begins the next, a disconnect ends the
// last; each line connected to becomes the newest recent line.
#include "Client/AddressLog.h"
#include "Client/ConnectionCycle.h"
#include "Storage/AddressHistory.h"
#include "Storage/RecentLines.h"
#include "VpnServiceFixture.h"

#include <QSignalSpy>

namespace {
const QDateTime T0 = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
} // namespace

class tst_AddressLog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void eachAddressHeldIsOneRecord();
    void aRandomLineIsRecordedWithItsName();

private:
    VpnServiceFixture m_fx;
    std::unique_ptr<ConnectionCycle> m_cycle;
    std::unique_ptr<AddressHistory> m_history;
    std::unique_ptr<RecentLines> m_recent;
    std::unique_ptr<AddressLog> m_log;
    QDateTime m_now = T0;
};

void tst_AddressLog::init()
{
    QVERIFY(m_fx.start());
    QVERIFY(m_fx.login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    m_cycle = std::make_unique<ConnectionCycle>();
    m_history = std::make_unique<AddressHistory>();
    m_recent = std::make_unique<RecentLines>();
    m_log = std::make_unique<AddressLog>(m_cycle.get(), m_history.get(), m_recent.get());
    m_now = T0;
    m_log->setClock([this] { return m_now; });
    m_cycle->start();
}

void tst_AddressLog::cleanup()
{
    m_log.reset();
    m_recent.reset();
    m_history.reset();
    m_cycle.reset();
    m_fx.stop();
}

void tst_AddressLog::eachAddressHeldIsOneRecord()
{
    ServiceLine line;
    line.ip_num = QStringLiteral("127.16.0.5");
    line.ip = line.ip_num;
    line.name = QStringLiteral("东城联通04");
    line.province = QStringLiteral("北京");
    line.city = QStringLiteral("东城");
    m_cycle->connectToLine(line);
    QSignalSpy address(m_cycle.get(), &ConnectionCycle::publicAddressChanged);
    QTRY_COMPARE(address.size(), 1);
    QVERIFY(m_history->current());
    QCOMPARE(m_history->current()->start, T0);
    QCOMPARE(m_history->current()->line.name, QStringLiteral("东城联通04"));
    QCOMPARE(m_history->current()->ip, m_cycle->currentIp());
    QCOMPARE(m_recent->entries().first().line.ipNum, QStringLiteral("127.16.0.5"));
    QCOMPARE(m_recent->entries().first().usedAt, T0);

    // The cycle's change: the address of the first connection ends, the next begins.
    m_now = T0.addSecs(30);
    m_cycle->setCycleOverride(10);
    // The clock moves on while the next tunnel comes up beside the first, before it takes the
    // traffic over.
    QObject observer;
    connect(m_cycle.get(), &ConnectionCycle::lineRequested, &observer,
            [this] { m_now = T0.addSecs(31); });
    m_cycle->reConnect();
    QTRY_COMPARE(address.size(), 2);
    m_now = T0.addSecs(90);
    m_cycle->disconnectTunnel();
    QTRY_COMPARE(m_cycle->display(), ConnectionCycle::Display::Idle);

    // Another program reads the same story.
    const QList<AddressRecord> records = AddressHistory().records();
    QCOMPARE(records.size(), 2);
    // The first address was held until the next tunnel took the traffic over.
    QCOMPARE(records.at(0).heldSeconds().value_or(-1), 31.0);
    QCOMPARE(records.at(1).start, T0.addSecs(31));
    QCOMPARE(records.at(1).heldSeconds().value_or(-1), 59.0);
    QVERIFY(records.at(0).ip != records.at(1).ip);
    QCOMPARE(records.at(1).line.name, QStringLiteral("东城联通04"));
    QCOMPARE(m_recent->entries().size(), 1); // the same line, once
    QCOMPARE(m_recent->entries().first().usedAt, T0.addSecs(31));
}

void tst_AddressLog::aRandomLineIsRecordedWithItsName()
{
    QSignalSpy address(m_cycle.get(), &ConnectionCycle::publicAddressChanged);
    m_cycle->connectRandomLine();
    QTRY_COMPARE(address.size(), 1);
    const SavedLine line = m_history->current()->line;
    QVERIFY(!line.name.isEmpty());
    QVERIFY(!line.city.isEmpty());
    // It is the line the tunnel leads to.
    QCOMPARE(line.ipNum, VpnManager::sharedManager().protocolConfiguration()->serverAddress);
    QCOMPARE(m_recent->entries().first().line, line);
}

QTEST_GUILESS_MAIN(tst_AddressLog)
#include "tst_AddressLog.moc"
