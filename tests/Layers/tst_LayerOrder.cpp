// The layer order of the source tree: every include points down, and no screen or command
// reaches the request transport. A planted tree shows what a fault looks like.
#include "LayerCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_LayerOrder : public QObject
{
    Q_OBJECT

private slots:
    void theTreeKeepsTheOrder()
    {
        const QString root = qEnvironmentVariable("ORVANEIP_SOURCE_DIR");
        QVERIFY2(QDir(root + QStringLiteral("/src")).exists(), "ORVANEIP_SOURCE_DIR has no src/");
        const QStringList faults = LayerCheck::faults(root);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void plantedFaultsAreNamedWithFileAndLine_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fault");
        QTest::newRow("storage reads the network")
            << "Storage/Settings.cpp"
            << "// store\n#include \"Storage/Settings.h\"\n#include \"Network/LoginSession.h\"\n"
            << "src/Storage/Settings.cpp:3: Storage includes Network/LoginSession.h, which is not "
               "below it";
        QTest::newRow("core names a screen")
            << "Client/ConnectionCycle.cpp"
            << "#include \"UI/Shell/NotificationNames.h\"\n"
            << "src/Client/ConnectionCycle.cpp:1: Client includes UI/Shell/NotificationNames.h, "
               "which is not below it";
        QTest::newRow("toolkit reads a screen")
            << "UI/Toolkit/Toast.cpp"
            << "\n#include \"UI/Shell/WindowManager.h\"\n"
            << "src/UI/Toolkit/Toast.cpp:2: UI/Toolkit includes UI/Shell/WindowManager.h, which "
               "is not below it";
        QTest::newRow("sideways between peers") << "VPN/VpnManager.cpp"
                                                << "#include \"Ping/PingSession.h\"\n"
                                                << "src/VPN/VpnManager.cpp:1: VPN includes "
                                                   "Ping/PingSession.h, which is not below it";
        QTest::newRow("screen includes the transport")
            << "UI/Login/LoginPage.cpp"
            << "#include \"Network/ApiTransport.h\"\n"
            << "src/UI/Login/LoginPage.cpp:1: includes Network/ApiTransport.h, the "
               "request transport";
        QTest::newRow("command calls the transport")
            << "app/cli/LogoutCommand.cpp"
            << "void f()\n{\n    ApiTransport::share().request<ReplyEnvelope>(u, p, {}, {}, "
               "{});\n}\n"
            << "src/app/cli/LogoutCommand.cpp:3: calls the request transport; use a client of "
               "src/Client";
    }
    void plantedFaultsAreNamedWithFileAndLine()
    {
        QFETCH(QString, file);
        QFETCH(QString, text);
        QFETCH(QString, fault);
        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        const QString path = tree.path() + QStringLiteral("/src/") + file;
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
        out.close();
        QCOMPARE(LayerCheck::faults(tree.path()), QStringList{fault});
    }

    void allowedIncludesPass()
    {
        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        const QString path = tree.path() + QStringLiteral("/src/UI/Account/Page.cpp");
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Down several layers, a neighbouring screen folder, the toolkit, system headers.
        out.write("#include \"Client/AccountClient.h\"\n#include \"Network/ReplyEnvelope.h\"\n"
                  "#include \"UI/Connection/BorderWidget.h\"\n#include \"UI/Toolkit/Toast.h\"\n"
                  "#include <QString>\n");
        out.close();
        QCOMPARE(LayerCheck::faults(tree.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_LayerOrder)
#include "tst_LayerOrder.moc"
