// The layer order of the source tree: every include points down, no screen or command reaches
// the request transport, screens reach the lower layers only through their seams and make none
// of the connection's objects, and nothing outside the screens passes notifications by name. A
// planted tree shows what a fault looks like.
#include "LayerCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Runs LayerCheck::faults over two kinds of tree: the real sources, which must give an empty list,
// and small temporary trees written by the tests, whose faults are known beforehand. The planted
// trees prove that the checker can fail, so an empty result on the real tree means something.
// Planted text is only read line by line and never compiled, so it needs no more than the line
// under test. Both planting tests first write the headers from which the checker learns which
// classes count as the connection's objects.
class tst_LayerOrder : public QObject
{
    Q_OBJECT

private slots:
    void theTreeKeepsTheOrder()
    {
        const QString root = qEnvironmentVariable("ORVANEIP_SOURCE_DIR");
        // A missing folder would give the checker nothing to read and so no faults, and the test
        // would pass without checking anything. An unset variable ends here too, since the path
        // tried is then just "/src".
        QVERIFY2(QDir(root + QStringLiteral("/src")).exists(), "ORVANEIP_SOURCE_DIR has no src/");
        const QStringList faults = LayerCheck::faults(root);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // Qt Test runs the test of the same name once for each row. The column names and types here
    // must match its QFETCH lines.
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
        // UI/Shell has no layer of its own and takes UI's 1, which is above Client's 2.
        QTest::newRow("core names a screen")
            << "Client/ConnectionCycle.cpp"
            << "#include \"UI/Shell/WindowManager.h\"\n"
            << "src/Client/ConnectionCycle.cpp:1: Client includes UI/Shell/WindowManager.h, "
               "which is not below it";
        QTest::newRow("core posts a notification by name")
            << "Client/ConnectionCycle.cpp"
            << "void f()\n{\n    QSNotification::post(QStringLiteral(\"ShowHubMsg\"), text);\n}\n"
            << "src/Client/ConnectionCycle.cpp:3: passes a notification by name; emit a typed "
               "signal from the object that owns the fact";
        QTest::newRow("command observes a notification by name")
            << "app/cli/ConnectSession.cpp"
            << "    NotificationCenter::defaultCenter().addObserver(this, name, handler);\n"
            << "src/app/cli/ConnectSession.cpp:1: passes a notification by name; emit a typed "
               "signal from the object that owns the fact";
        // The layer order alone would allow this, 1 down to 5; only the seam list catches it.
        QTest::newRow("screen reads a file past the seams")
            << "UI/Account/OrderHistoryPage.cpp"
            << "#include \"Storage/PropertyListFile.h\"\n"
            << "src/UI/Account/OrderHistoryPage.cpp:1: includes Storage/PropertyListFile.h, past "
               "the seams of its layer; go through src/Client";
        QTest::newRow("screen fetches past the seams")
            << "UI/Purchase/WeChatPayDialog.cpp"
            << "\n#include \"Platform/HttpClient.h\"\n"
            << "src/UI/Purchase/WeChatPayDialog.cpp:2: includes Platform/HttpClient.h, past the "
               "seams of its layer; go through src/Client";
        QTest::newRow("screen makes the connection cycle")
            << "UI/Connection/ConnectionPage.cpp"
            << "Page::Page() : m_cycle(new ConnectionCycle(this)) {}\n"
            << "src/UI/Connection/ConnectionPage.cpp:1: makes a ConnectionCycle of its own; the "
               "connection's objects are owned above the screens";
        // A member held by value counts as making the object, just as new does.
        QTest::newRow("screen holds leak protection")
            << "UI/Connection/LeakProtectionSetting.h"
            << "class S\n{\n    LeakProtection m_protection;\n};\n"
            << "src/UI/Connection/LeakProtectionSetting.h:3: makes a LeakProtection of its own; "
               "the connection's objects are owned above the screens";
        // The toolkit sits at 1.5, below the other UI folders at 1, so screens may include it but
        // not the reverse.
        QTest::newRow("toolkit reads a screen")
            << "UI/Toolkit/Toast.cpp"
            << "\n#include \"UI/Shell/WindowManager.h\"\n"
            << "src/UI/Toolkit/Toast.cpp:2: UI/Toolkit includes UI/Shell/WindowManager.h, which "
               "is not below it";
        // Both folders are layer 3. Equal layers may include each other only at 0 and 1.
        QTest::newRow("sideways between peers") << "VPN/VpnManager.cpp"
                                                << "#include \"Ping/PingSession.h\"\n"
                                                << "src/VPN/VpnManager.cpp:1: VPN includes "
                                                   "Ping/PingSession.h, which is not below it";
        // The header is also outside the seams, but the transport check comes first and skips the
        // rest, so one fault is reported.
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
        // Without these headers the set of owned classes is empty, and the two rows about a screen
        // making an object would find nothing.
        plantConnectionObjects(tree.path());
        plant(tree.path(), file, text.toUtf8());
        // Comparing the whole list also fails the row on a second, unexpected fault, so the
        // planted headers must be faultless themselves.
        QCOMPARE(LayerCheck::faults(tree.path()), QStringList{fault});
    }

    void allowedIncludesPass()
    {
        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        plantConnectionObjects(tree.path());
        // Down several layers, a neighbouring screen folder, the toolkit, system headers, the
        // seams of Network and Storage.
        plant(tree.path(), QStringLiteral("UI/Account/Page.cpp"),
              "#include \"Client/AccountClient.h\"\n#include \"Network/ReplyEnvelope.h\"\n"
              "#include \"UI/Connection/BorderWidget.h\"\n#include \"UI/Toolkit/Toast.h\"\n"
              "#include <QString>\n#include \"Network/LineListReply.h\"\n"
              "#include \"Storage/Settings.h\"\n");
        // A screen bound to the owner's cycle, and the owner that makes it.
        plant(tree.path(), QStringLiteral("UI/Connection/Page.h"),
              "class Page\n{\n    ConnectionCycle *m_cycle = nullptr;\n"
              "    ConnectionCycle::Display m_display;\n};\n");
        // UI/Shell is not one of the screen folders, so the same new expression that is a fault in
        // UI/Connection passes here.
        plant(tree.path(), QStringLiteral("UI/Shell/Application.cpp"),
              "Application::Application() : m_cycle(new ConnectionCycle(this)) {}\n");
        QCOMPARE(LayerCheck::faults(tree.path()), QStringList());
    }

private:
    // A failed QVERIFY in here returns from this helper only; the calling test goes on with the
    // failure recorded.
    static void plant(const QString &root, const QString &file, const QByteArray &text)
    {
        const QString path = root + QStringLiteral("/src/") + file;
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        // The file is closed when this goes out of scope, so its text is on disk before the
        // checker reads it.
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    // Two of the connection's objects, as their headers declare them.
    static void plantConnectionObjects(const QString &root)
    {
        // The checker takes a class name only from a header that contains Q_OBJECT and declares
        // the class with a public base, so both must stay in this text.
        plant(root, QStringLiteral("Client/ConnectionCycle.h"),
              "#pragma once\nclass ConnectionCycle : public QObject\n{\n    Q_OBJECT\n};\n");
        plant(root, QStringLiteral("Firewall/LeakProtection.h"),
              "#pragma once\nclass LeakProtection : public QObject\n{\n    Q_OBJECT\n};\n");
    }
};

QTEST_GUILESS_MAIN(tst_LayerOrder)
#include "tst_LayerOrder.moc"
