/*
 * Collects what the program would work with and prints it once, as text or JSON. The settings are
 * loaded and installed first, because the backend and the service address depend on them; then the
 * backend, the kept session and the data directory are looked at. A problem found on the way
 * becomes part of the report instead of ending it, so only a wrong argument makes the command
 * fail.
 */
#include "app/cli/InfoCommand.h"

#include "Network/ServiceAddressStore.h"
#include "Platform/DataDirectory.h"
#include "Platform/ServiceSettings.h"
#include "VPN/VpnManager.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliSessionStore.h"

#include <QDir>
#include <QJsonObject>

void InfoCommand::run(CliContext &ctx, const QStringList &args)
{
    if (!args.isEmpty()) {
        ctx.usageError(QStringLiteral("info takes no arguments"));
        return;
    }
    // Turns an empty text into JSON null, so a reader can tell "none" from a value without
    // comparing strings.
    auto orNull = [](const QString &t) { return t.isEmpty() ? QJsonValue() : QJsonValue(t); };
    // The settings as a command would load them; the backend follows their [vpn] backend.
    QString settingsFile;
    // Stays empty in demo mode and after a good load; further down, empty is taken to mean that
    // the settings can be used.
    QString settingsError;
    if (ctx.demo) {
        settingsFile = QStringLiteral("(made by --demo)");
    } else {
        settingsFile = ServiceSettings::configPath(ctx.configFile);
        // Only settings that loaded are installed; otherwise the reason is kept in settingsError
        // and the report goes on.
        const auto settings = ServiceSettings::load(settingsFile, &settingsError);
        if (settings)
            ServiceSettings::install(*settings);
    }
    // Must come before the backend is read below, or the report would not show the simulated one.
    if (ctx.demo)
        VpnManager::sharedManager().setBackend(
            VpnManager::createBackend(QStringLiteral("simulated"), nullptr));
    const VpnManager &vpn = VpnManager::sharedManager();
    const QString backend = vpn.backend() ? vpn.backend()->name() : QString();
    // Why there is no session file; it appears in the text only, the JSON just has null for the
    // path.
    QString sessionWhy;
    const CliSessionStore store;
    const QString sessionFile = store.filePath(&sessionWhy);
    const std::optional<CliSessionStore::Session> session = store.read();
    const QString dataDirectory = QDir(DataDirectory::path()).absolutePath();
    const QString dataProblem = DataDirectory::problem();
    // The store is not asked for an address when the settings failed to load, and the address is
    // then left out of the text and null in the JSON.
    const QString serviceAddress =
        settingsError.isEmpty() ? ServiceAddressStore::helper().serviceAddress() : QString();

    const QJsonObject json{
        {QStringLiteral("version"), QStringLiteral(ORVANEIP_VERSION)},
        {QStringLiteral("build"), ORVANEIP_BUILD_NUMBER},
        {QStringLiteral("settings_file"), orNull(settingsFile)},
        {QStringLiteral("settings_error"), orNull(settingsError)},
        {QStringLiteral("data_directory"), dataDirectory},
        {QStringLiteral("data_directory_error"), orNull(dataProblem)},
        {QStringLiteral("session_file"), orNull(sessionFile)},
        {QStringLiteral("logged_in"), session ? QJsonValue(session->username) : QJsonValue()},
        {QStringLiteral("backend"), orNull(backend)},
        {QStringLiteral("backend_error"),
         backend.isEmpty() ? orNull(vpn.backendError()) : QJsonValue()},
        {QStringLiteral("service_address"), orNull(serviceAddress)},
        {QStringLiteral("demo"), ctx.demo}};
    // The two inserts below rely on the order of these rows: settings file at index 1, data
    // directory at index 2.
    QStringList text{
        QStringLiteral("version: %1 (build %2)")
            .arg(QStringLiteral(ORVANEIP_VERSION))
            .arg(ORVANEIP_BUILD_NUMBER),
        QStringLiteral("settings file: %1")
            .arg(settingsFile.isEmpty() ? QStringLiteral("none found") : settingsFile),
        QStringLiteral("data directory: %1").arg(dataDirectory),
        QStringLiteral("session file: %1")
            .arg(sessionFile.isEmpty() ? QStringLiteral("none (%1)").arg(sessionWhy) : sessionFile),
        QStringLiteral("logged in: %1").arg(session ? session->username : QStringLiteral("no")),
        QStringLiteral("VPN backend: %1")
            .arg(backend.isEmpty() ? QStringLiteral("none (%1)").arg(vpn.backendError()) : backend),
    };
    // The later position is filled first. With the settings row inserted before it, the data
    // directory would move to index 3 and this row would land above it instead of below.
    if (!dataProblem.isEmpty())
        text.insert(3, QStringLiteral("data directory unusable: %1").arg(dataProblem));
    if (!settingsError.isEmpty())
        text.insert(2, QStringLiteral("settings unusable: %1").arg(settingsError));
    if (!serviceAddress.isEmpty())
        text << QStringLiteral("service address: %1").arg(serviceAddress);
    ctx.print(text.join(QLatin1Char('\n')), json);
    ctx.finish(CliContext::Success);
}
