#include "app/demo/DemoLauncher.h"

#include "Firewall/LeakProtection.h"
#include "Platform/DataDirectory.h"
#include "Platform/ServiceSettings.h"
#include "VPN/VpnManager.h"
#include "devservice/DemoPlugin.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr char PluginFile[] = "liborvaneip-demo.so";

// Loads the plugin, serves on the socket and runs the service's event loop until the
// launcher quits it; the service and the library go with the thread.
class DemoServiceThread : public QThread
{
public:
    DemoServiceThread(QString path, int socket, ServiceSettings settings, DemoLauncher *launcher)
        : m_path(std::move(path)), m_socket(socket), m_settings(std::move(settings)),
          m_launcher(launcher)
    {}
    ~DemoServiceThread() override
    {
        quit();
        wait();
        if (m_socket >= 0)
            ::close(m_socket);
    }

protected:
    void run() override
    {
        QLibrary library(m_path);
        const auto create = reinterpret_cast<DemoPluginCreate>(
            library.load() ? library.resolve(DemoPluginCreateSymbol) : nullptr);
        if (!create) {
            report(QStringLiteral("cannot load the demo service from %1: %2")
                       .arg(m_path, library.errorString()));
            return;
        }
        std::unique_ptr<DemoPlugin> plugin(create());
        QString error;
        if (!plugin->serve(m_socket, m_settings, &error)) {
            report(error);
            return;
        }
        m_socket = -1; // the service owns it now
        setPlugin(plugin.get());
        exec();
        setPlugin(nullptr);
        plugin.reset(); // before the library goes
    }

public:
    // Passes the hint on once the service runs; a hint before that has nothing to steer.
    void tunnelLeadsTo(const QString &ipNum)
    {
        const QMutexLocker lock(&m_pluginLock);
        if (m_plugin)
            m_plugin->tunnelLeadsTo(ipNum);
    }

private:
    void setPlugin(DemoPlugin *plugin)
    {
        const QMutexLocker lock(&m_pluginLock);
        m_plugin = plugin;
    }
    void report(const QString &error)
    {
        QMetaObject::invokeMethod(
            m_launcher, [launcher = m_launcher, error] { Q_EMIT launcher->failed(error); });
    }

    const QString m_path;
    int m_socket;
    const ServiceSettings m_settings;
    DemoLauncher *const m_launcher;
    QMutex m_pluginLock; // the plugin is set on the service's thread, used on the main one
    DemoPlugin *m_plugin = nullptr;
};

// A TCP socket listening on 127.0.0.1 at a port the kernel chooses, and that port.
int listenOnLoopback(quint16 *port, QString *error)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0 ||
        ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (error)
            *error = QStringLiteral("the demo service cannot listen on 127.0.0.1: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

} // namespace

DemoLauncher::DemoLauncher(QObject *parent) : QObject(parent) {}

DemoLauncher::~DemoLauncher() = default;

QString DemoLauncher::pluginPath()
{
    for (const QString &folder :
         {QCoreApplication::applicationDirPath(), QStringLiteral(ORVANEIP_DEMO_PLUGIN_DIR)}) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(PluginFile);
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

QString DemoLauncher::accountsHelp()
{
    return DemoPlugin::accountsHelp();
}

bool DemoLauncher::start(const QString &dataDirectory, QString *error)
{
    const QString plugin = pluginPath();
    if (plugin.isEmpty()) {
        if (error)
            *error = QStringLiteral("the demo service (%1) is not installed beside the program "
                                    "nor in %2")
                         .arg(QLatin1String(PluginFile), QStringLiteral(ORVANEIP_DEMO_PLUGIN_DIR));
        return false;
    }
    quint16 port = 0;
    const int socket = listenOnLoopback(&port, error);
    if (socket < 0)
        return false;

    m_baseAddress = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    const ServiceSettings settings = DemoPlugin::settingsFor(m_baseAddress);
    ServiceSettings::install(settings);
    m_dataDirectory = DemoPlugin::dataDirectoryFor(dataDirectory);
    DataDirectory::setPath(m_dataDirectory);
    // The demo's tunnel is simulated: leak protection would hold the machine's real traffic
    // shut for it, so it stays off unless chosen.
    if (!LeakProtection::modeChosen())
        LeakProtection::setMode(LeakProtection::Mode::Off);

    m_thread = std::make_unique<DemoServiceThread>(plugin, socket, settings, this);
    m_thread->start();
    followTunnel();
    return true;
}

void DemoLauncher::followTunnel()
{
    // The simulated tunnel goes nowhere; the service is told where it would lead, so the
    // address the client looks up afterwards lies in the city of the line it connected to.
    // A change of line made before the old tunnel went moves it without a status.
    auto follow = [this] {
        VpnManager &vpn = VpnManager::sharedManager();
        const auto &protocol = vpn.protocolConfiguration();
        if (protocol && vpn.connection().status() == VpnBackend::Connected)
            static_cast<DemoServiceThread *>(m_thread.get())
                ->tunnelLeadsTo(protocol->serverAddress);
    };
    connect(&VpnManager::sharedManager(), &VpnManager::statusChanged, this, follow);
    connect(&VpnManager::sharedManager(), &VpnManager::tunnelReplaced, this, follow);
}
