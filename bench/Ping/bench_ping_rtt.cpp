// Pings one address COUNT times with the echo engine, one request after each reply and a pause
// of INTERVAL_MS, and prints every round-trip time in milliseconds, one a line.
// Usage: bench_ping_rtt ADDRESS [COUNT=200] [INTERVAL_MS=10]
#include "Ping/IcmpEchoSocket.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

class Runner : public QObject, public IcmpEchoListener
{
public:
    Runner(const QString &address, int count, int intervalMs)
        : m_pinger(address), m_count(count), m_intervalMs(intervalMs)
    {
        m_pinger.setListener(this);
        m_wait.setSingleShot(true);
        m_wait.setTimerType(Qt::PreciseTimer);
        connect(&m_wait, &QTimer::timeout, this, [this] {
            // No answer within a second: count it lost and go on.
            ++m_lost;
            next();
        });
    }
    void start() { m_pinger.start(); }
    int lost() const { return m_lost; }

private:
    void next()
    {
        if (m_sent == m_count) {
            QCoreApplication::exit(m_lost == m_count ? 1 : 0);
            return;
        }
        QTimer::singleShot(m_intervalMs, Qt::PreciseTimer, this, [this] {
            ++m_sent;
            m_wait.start(1000);
            m_pinger.sendPacket(m_pinger.echoRequest());
        });
    }
    void pingStarted(IcmpEchoSocket *, const QByteArray &) override { next(); }
    void pingFailed(IcmpEchoSocket *, const PingError &error) override
    {
        std::fprintf(stderr, "bench_ping_rtt: %s\n", qPrintable(error.description()));
        QCoreApplication::exit(2);
    }
    void replyReceived(IcmpEchoSocket *, const QByteArray &, int, quint16,
                       double timeElapsed) override
    {
        m_wait.stop();
        std::printf("%.6f\n", timeElapsed * 1000.0);
        next();
    }

    IcmpEchoSocket m_pinger;
    QTimer m_wait;
    const int m_count;
    const int m_intervalMs;
    int m_sent = 0;
    int m_lost = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_ping_rtt ADDRESS [COUNT] [INTERVAL_MS]\n");
        return 2;
    }
    Runner runner(args.at(1), args.value(2, QStringLiteral("200")).toInt(),
                  args.value(3, QStringLiteral("10")).toInt());
    runner.start();
    return QCoreApplication::exec();
}
