// Starts the demo for a program run with --demo without making the program wait for it: the
// service's socket is opened and its settings installed at once (cheap), and the reference
// service itself is loaded from its plugin and built on a thread of its own, while the
// program shows its first window. Requests that come before it is ready wait in the socket's
// queue. A start without --demo never loads the plugin, nor the libraries it needs.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QThread;

class DemoLauncher : public QObject
{
    Q_OBJECT
public:
    explicit DemoLauncher(QObject *parent = nullptr);
    ~DemoLauncher() override;

    // Opens the service's socket on 127.0.0.1, installs settings made for it, chooses the data
    // directory (as DemoPlugin::dataDirectoryFor) and starts building the service. False
    // with error set when the socket cannot be opened or the plugin is not there.
    bool start(const QString &dataDirectory, QString *error);

    QString baseAddress() const { return m_baseAddress; }
    QString dataDirectory() const { return m_dataDirectory; }

    // The plugin file a demo start loads: beside the program (a build tree), else where the
    // package installs it. Empty when neither exists.
    static QString pluginPath();
    // The demo accounts, for help texts.
    static QString accountsHelp();

Q_SIGNALS:
    // The service could not be loaded or built; nothing will answer at baseAddress.
    void failed(const QString &error);

private:
    // Tells the service where the simulated tunnel leads whenever it comes up.
    void followTunnel();

    std::unique_ptr<QThread> m_thread;
    QString m_baseAddress;
    QString m_dataDirectory;
};
