// The desktop client: the login window first, then the main window after a login. With
// --demo it runs against a reference service inside this process.
#include "Platform/DataDirectory.h"
#include "Platform/ServiceSettings.h"
#include "UI/Shell/AppDelegate.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/KRTheme.h"
#include "UI/Toolkit/AccessibleNames.h"
#include "UI/Toolkit/UiLanguage.h"
#include "app/gui/ScreenshotTour.h"
#include "devservice/DemoEnvironment.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>

#include <cstdio>
#include <memory>

namespace {
constexpr int SettingsError = 2;

int refuse(const QString &text, bool showDialog)
{
    std::fprintf(stderr, "orvaneip: %s\n", qPrintable(text));
    if (showDialog) {
        UiLanguage::install();
        QMessageBox box(QMessageBox::Critical, QStringLiteral("OrvaneIP"),
                        QStringLiteral("OrvaneIP cannot start"), QMessageBox::Ok);
        box.setInformativeText(text);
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

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("OrvaneIP desktop client"));
    parser.addHelpOption();
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Run against the embedded reference service. ") +
                                      DemoEnvironment::accountsHelp());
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
    parser.addOptions({demo, config, dataDir, version, screenshots});
    parser.process(app);

    const bool interactive =
        !parser.isSet(screenshots) && QGuiApplication::platformName() != QLatin1String("offscreen");
    // The tour logs in with the demo account: against a real service it would try that login.
    if (parser.isSet(screenshots) && !parser.isSet(demo))
        return refuse(QStringLiteral("--screenshots runs only with --demo"), interactive);
    std::unique_ptr<DemoEnvironment> demoEnvironment;
    if (parser.isSet(demo)) {
        // The demo's passwords stay in this process, out of the user's keyring.
        if (qEnvironmentVariableIsEmpty("ORVANEIP_SECRET_STORE"))
            qputenv("ORVANEIP_SECRET_STORE", "memory");
        demoEnvironment = std::make_unique<DemoEnvironment>();
        QString error;
        if (!demoEnvironment->start(parser.value(dataDir), &error))
            return refuse(error, interactive);
        std::fprintf(stderr, "orvaneip: demo service at %s; %s\n",
                     qPrintable(demoEnvironment->service()->baseAddress()),
                     qPrintable(DemoEnvironment::accountsHelp()));
    } else {
        const QString file = ServiceSettings::configPath(parser.value(config));
        if (file.isEmpty())
            return refuse(QStringLiteral("no settings file: give --config FILE or set "
                                         "ORVANEIP_CONFIG (or try --demo)"),
                          interactive);
        QString error;
        const auto settings = ServiceSettings::load(file, &error);
        if (!settings)
            return refuse(error, interactive);
        ServiceSettings::install(*settings);
        DataDirectory::setPath(parser.value(dataDir));
    }

    UiLanguage::install();
    KRTheme::apply(app);
    AccessibleNames::install();
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();

    std::unique_ptr<ScreenshotTour> tour;
    if (parser.isSet(screenshots)) {
        tour = std::make_unique<ScreenshotTour>(parser.value(screenshots), QStringLiteral("demo01"),
                                                QStringLiteral("demo123456"));
        QObject::connect(tour.get(), &ScreenshotTour::finished, &app,
                         [](bool ok) { QCoreApplication::exit(ok ? 0 : 1); });
        tour->start();
    }
    return app.exec();
}
