// The desktop client: the login window first, then the main window after a login. With
// --demo it runs against a reference service inside this process, which is loaded and built
// on a thread of its own while the login window comes up.
#include "Platform/DataDirectory.h"
#include "Platform/ServiceSettings.h"
#include "Platform/SingleInstance.h"
#include "Platform/UserNotice.h"
#include "Storage/Settings.h"
#include "UI/Connection/DesktopSettingsBlock.h"
#include "UI/Shell/DesktopApplication.h"
#include "UI/Toolkit/AccessibleNames.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/Theme.h"
#include "UI/Toolkit/UiLanguage.h"
#include "app/gui/ScreenshotTour.h"
#ifdef ORVANEIP_DEMO
#include "app/demo/DemoLauncher.h"
#endif

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>
#include <memory>

namespace {
constexpr int SettingsError = 2;

QString demoHelp()
{
#ifdef ORVANEIP_DEMO
    return QStringLiteral("Run against the embedded reference service. ") +
           DemoLauncher::accountsHelp();
#else
    return QStringLiteral("Run against the embedded reference service (not in this build).");
#endif
}

// userText: what the dialog says (in the user's language); text goes to the console.
int refuse(const QString &text, bool showDialog, const QString &userText = QString())
{
    std::fprintf(stderr, "orvaneip: %s\n", qPrintable(text));
    if (showDialog) {
        UiLanguage::install();
        QMessageBox box(QMessageBox::Critical, QStringLiteral("OrvaneIP"),
                        QCoreApplication::translate("main", "OrvaneIP 无法启动"), QMessageBox::Ok);
        box.setInformativeText(userText.isEmpty() ? text : userText);
        box.exec();
    }
    return SettingsError;
}
} // namespace

int main(int argc, char *argv[])
{
    // --version answers before any window system is needed.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--version") == 0) {
            std::printf("orvaneip %s (build %d)\n", ORVANEIP_VERSION, ORVANEIP_BUILD_NUMBER);
            return 0;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OrvaneIP"));
    QApplication::setApplicationVersion(QStringLiteral(ORVANEIP_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("net.orvaneip.OrvaneIP"));
    QApplication::setWindowIcon(Assets::icon(QStringLiteral("OrvaneIP")));
    // Before the first read of a setting: a damaged preferences file is said, not lost.
    QObject::connect(
        &Settings::instance(), &Settings::preferencesSetAside, &app,
        [](const QString &path, const QString &aside) {
            UserNotice::show(
                aside.isEmpty()
                    ? QCoreApplication::translate("main", "偏好设置文件 %1 已损坏，无法移开")
                          .arg(path)
                    : QCoreApplication::translate("main",
                                                  "偏好设置文件已损坏，已另存为 %1，设置已恢复默认")
                          .arg(aside));
        });

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("OrvaneIP desktop client"));
    parser.addHelpOption();
    const QCommandLineOption demo(QStringLiteral("demo"), demoHelp());
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("The settings file (else ORVANEIP_CONFIG)."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("Where the client keeps its files."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Print the version and the build number."));
    const QCommandLineOption screenshots(
        QStringLiteral("screenshots"),
        QStringLiteral(
            "With --demo: walk through the screens, save a PNG of each into DIR and quit."),
        QStringLiteral("DIR"));
    const QCommandLineOption minimized(QStringLiteral("minimized"),
                                       QStringLiteral("Start in the tray, without a window."));
    parser.addOptions({demo, config, dataDir, version, screenshots, minimized});
    parser.process(app);

    const bool interactive =
        !parser.isSet(screenshots) && QGuiApplication::platformName() != QLatin1String("offscreen");
    // The tour logs in with the demo account: against a real service it would try that login.
    if (parser.isSet(screenshots) && !parser.isSet(demo))
        return refuse(QStringLiteral("--screenshots runs only with --demo"), interactive);
#ifdef ORVANEIP_DEMO
    std::unique_ptr<DemoLauncher> demoLauncher;
#endif
    if (parser.isSet(demo)) {
#ifdef ORVANEIP_DEMO
        // The demo's passwords stay in this process, out of the user's keyring.
        if (qEnvironmentVariableIsEmpty("ORVANEIP_SECRET_STORE"))
            qputenv("ORVANEIP_SECRET_STORE", "memory");
        demoLauncher = std::make_unique<DemoLauncher>();
        QString error;
        if (!demoLauncher->start(parser.value(dataDir), &error))
            return refuse(error, interactive);
        QObject::connect(demoLauncher.get(), &DemoLauncher::failed, &app,
                         [interactive](const QString &text) {
                             QCoreApplication::exit(refuse(text, interactive));
                         });
        std::fprintf(stderr, "orvaneip: demo service at %s; %s\n",
                     qPrintable(demoLauncher->baseAddress()),
                     qPrintable(DemoLauncher::accountsHelp()));
#else
        return refuse(QStringLiteral("this build has no demo (built with ORVANEIP_DEMO=OFF)"),
                      interactive);
#endif
    } else {
        const QString file = ServiceSettings::configPath(parser.value(config));
        if (file.isEmpty())
            return refuse(QStringLiteral("no settings file: give --config FILE or set "
                                         "ORVANEIP_CONFIG (or try --demo)"),
                          interactive,
                          // A user who started from the menu needs the places, not the options.
                          QCoreApplication::translate(
                              "main",
                              "找不到设置文件。请把服务商提供的 orvaneip.ini 放到\n"
                              "~/.config/OrvaneIP/orvaneip.ini（只对本用户）或\n"
                              "/etc/xdg/OrvaneIP/orvaneip.ini（对所有用户），然后重新启动。\n"
                              "也可以用 --config 文件 或环境变量 ORVANEIP_CONFIG 指定。"));
        QString error;
        const auto settings = ServiceSettings::load(file, &error);
        if (!settings)
            return refuse(error, interactive);
        ServiceSettings::install(*settings);
        DataDirectory::setPath(parser.value(dataDir));
    }

    // One client per data directory: a later start shows the running one's window instead.
    // The screenshot tour is a program of its own and never hands over.
    std::unique_ptr<SingleInstance> instance;
    if (!parser.isSet(screenshots)) {
        instance = std::make_unique<SingleInstance>(DataDirectory::path(), parser.isSet(demo));
        QString error;
        switch (instance->claim(&error)) {
        case SingleInstance::Outcome::Handed:
            std::fprintf(stderr, "orvaneip: already running; its window was brought up\n");
            return 0;
        case SingleInstance::Outcome::Failed:
            // Better two clients than none.
            std::fprintf(stderr, "orvaneip: %s\n", qPrintable(error));
            break;
        case SingleInstance::Outcome::First:
            break;
        }
    }

    UiLanguage::install();
    Theme::apply(app);
    AccessibleNames::install();
    DesktopApplication desktop;
    if (instance)
        QObject::connect(instance.get(), &SingleInstance::showRequested, &desktop,
                         &DesktopApplication::showRequested);
    desktop.setStartMinimized(parser.isSet(minimized));
    // The session's autostart starts this client as it was started now.
    QStringList startArguments;
    if (parser.isSet(demo))
        startArguments << QStringLiteral("--demo");
    if (parser.isSet(config))
        startArguments << QStringLiteral("--config")
                       << QFileInfo(parser.value(config)).absoluteFilePath();
    if (parser.isSet(dataDir))
        startArguments << QStringLiteral("--data-dir") << DataDirectory::path();
    DesktopSettingsBlock::setStartArguments(startArguments);
    desktop.start();

    std::unique_ptr<ScreenshotTour> tour;
    if (parser.isSet(screenshots)) {
        tour = std::make_unique<ScreenshotTour>(parser.value(screenshots), QStringLiteral("demo01"),
                                                QStringLiteral("demo123456"));
        QObject::connect(tour.get(), &ScreenshotTour::finished, &app,
                         [](bool ok) { QCoreApplication::exit(ok ? 0 : 1); });
        tour->setNotifier(desktop.notifier());
        tour->start();
    }
    return app.exec();
}
