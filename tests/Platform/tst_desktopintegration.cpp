// The desktop integration's own parts: one running client per data directory (a later start
// hands over and is told so; a demo and a normal run, or two directories, are apart; a socket
// left by a crash is taken over), and the session's autostart entry (written valid, quoted,
// removed).
#include "Platform/AutostartEntry.h"
#include "Platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Exercises claiming a data directory and writing the autostart entry against real files and local
// sockets. initTestCase must run first: it points the runtime and config directories into a
// temporary one, which the paths of both classes then follow. The instances of one test live in
// the same process, so the first must stay alive while the second claims, and it reports a
// hand-over once the event loop runs. The autostart tests check the written file as a whole and
// the quoting of single arguments apart from it.
class DesktopIntegrationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void aLaterStartHandsOver();
    void instancesAreApart_data();
    void instancesAreApart();
    void aCrashedClientsSocketIsTakenOver();
    void autostartEntryIsWrittenValidAndRemoved();
    void execArgumentsAreQuoted_data();
    void execArgumentsAreQuoted();

private:
    // Shared by all tests and deleted with the test object; each instance test uses names of its
    // own in it, so no claim meets another test's socket.
    QTemporaryDir m_dir;
};

void DesktopIntegrationTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A runtime and a config directory of the test's own.
    QDir().mkpath(m_dir.filePath(QStringLiteral("runtime")));
    // The XDG rules want a runtime directory that only its owner can enter (mode 0700).
    QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", m_dir.filePath(QStringLiteral("runtime")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
}

void DesktopIntegrationTest::aLaterStartHandsOver()
{
    const QString data = m_dir.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    SingleInstance first(data, false);
    QCOMPARE(first.claim(), SingleInstance::Outcome::First);
    QVERIFY(first.socketPath().startsWith(m_dir.filePath(QStringLiteral("runtime"))));
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    // The same directory written another way is the same client.
    SingleInstance second(data + QStringLiteral("/./"), false);
    QCOMPARE(second.claim(), SingleInstance::Outcome::Handed);
    // wait() sees only signals emitted while it waits, so the request must arrive after claim()
    // has returned.
    QVERIFY(shown.wait(3000));
    QCOMPARE(shown.size(), 1);
}

void DesktopIntegrationTest::instancesAreApart_data()
{
    QTest::addColumn<QString>("otherDirectory");
    QTest::addColumn<bool>("otherDemo");
    // Each row differs from the first instance (apart, no demo) in one thing only: the demo flag
    // here, the directory below.
    QTest::newRow("a demo on the same directory") << QStringLiteral("apart") << true;
    QTest::newRow("another directory") << QStringLiteral("apart-2") << false;
}

void DesktopIntegrationTest::instancesAreApart()
{
    QFETCH(QString, otherDirectory);
    QFETCH(bool, otherDemo);
    SingleInstance first(m_dir.filePath(QStringLiteral("apart")), false);
    QCOMPARE(first.claim(), SingleInstance::Outcome::First);
    SingleInstance other(m_dir.filePath(otherDirectory), otherDemo);
    QCOMPARE(other.claim(), SingleInstance::Outcome::First);
    QVERIFY(first.socketPath() != other.socketPath());
}

void DesktopIntegrationTest::aCrashedClientsSocketIsTakenOver()
{
    const QString data = m_dir.filePath(QStringLiteral("crashed"));
    // Only asked for its path; it never claims, so nothing listens there.
    SingleInstance probe(data, false);
    // A socket file nobody listens on, as a killed client leaves it: bound, then closed.
    const QByteArray path = QFile::encodeName(probe.socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly smaller, to keep a byte for the terminating zero, which the zeroed structure
    // supplies after the copy.
    QVERIFY(size_t(path.size()) < sizeof address.sun_path);
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    // bind() creates the file and close() does not remove it; without listen() a connection to it
    // is refused.
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    QVERIFY(QFile::exists(probe.socketPath()));

    SingleInstance next(data, false);
    QCOMPARE(next.claim(), SingleInstance::Outcome::First);
    SingleInstance later(data, false);
    // Being handed over proves that the replacement really listens; a file left in place would not
    // be enough.
    QCOMPARE(later.claim(), SingleInstance::Outcome::Handed);
}

void DesktopIntegrationTest::autostartEntryIsWrittenValidAndRemoved()
{
    const QString path = AutostartEntry::filePath();
    QCOMPARE(path, m_dir.filePath(QStringLiteral("config/autostart/orvaneip.desktop")));
    QVERIFY(!AutostartEntry::exists());
    const AutostartEntry entry(QStringLiteral("/opt/Orvane IP/orvaneip"),
                               {QStringLiteral("--minimized"), QStringLiteral("--data-dir"),
                                QStringLiteral("/home/u/50% \"data\"")});
    QString error;
    QVERIFY2(entry.write(&error), qPrintable(error));
    QVERIFY(AutostartEntry::exists());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The last argument passes two layers: quoting puts a backslash before each inner quote, the
    // file's string escaping doubles that backslash, so "data" becomes \\"data\\"; 50% becomes
    // 50%% because a lone % begins a field code.
    QVERIFY2(text.contains(QStringLiteral("Exec=\"/opt/Orvane IP/orvaneip\" --minimized --data-dir "
                                          "\"/home/u/50%% \\\\\"data\\\\\"\"\n")),
             qPrintable(text));

    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // The validator is optional: without it the test warns and goes on, so a pass then says
    // nothing about the file's validity.
    if (validator.isEmpty()) {
        qWarning("desktop-file-validate is missing (package desktop-file-utils): not validated");
    } else {
        QProcess validate;
        validate.start(validator, {path});
        QVERIFY(validate.waitForFinished(10000));
        const QString said = QString::fromLocal8Bit(validate.readAllStandardOutput() +
                                                    validate.readAllStandardError());
        QVERIFY2(validate.exitCode() == 0 && !said.contains(QLatin1String("error")),
                 qPrintable(said));
    }

    QVERIFY(AutostartEntry::remove(&error));
    QVERIFY(!AutostartEntry::exists());
    // Removing what is not there is no error.
    QVERIFY(AutostartEntry::remove(&error));
}

void DesktopIntegrationTest::execArgumentsAreQuoted_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "--minimized"
                           << "--minimized";
    QTest::newRow("blank") << "/a b"
                           << "\"/a b\"";
    QTest::newRow("percent") << "50%"
                             << "50%%";
    // Inside the quotes both the quote and the dollar sign get a backslash: a"$b becomes "a\"\$b".
    // It is one backslash each; the doubling seen in the file is added when the entry is written.
    QTest::newRow("quote and dollar") << "a\"$b"
                                      << "\"a\\\"\\$b\"";
    QTest::newRow("backslash") << "a\\b"
                               << "\"a\\\\b\"";
    QTest::newRow("empty") << ""
                           << "\"\"";
}

void DesktopIntegrationTest::execArgumentsAreQuoted()
{
    QFETCH(QString, argument);
    QFETCH(QString, quoted);
    QCOMPARE(AutostartEntry::quoteArgument(argument), quoted);
}

QTEST_GUILESS_MAIN(DesktopIntegrationTest)
#include "tst_desktopintegration.moc"
