// A whole demo service on the calling thread, for tests: the reference service on loopback,
// settings generated for it and installed, and a data directory of its own. The programs
// start the demo through its plugin instead (src/app/demo).
#pragma once

#include "Platform/ServiceSettings.h"
#include "devservice/ReferenceService.h"

#include <QObject>
#include <QString>

#include <memory>

class DemoEnvironment : public QObject
{
    Q_OBJECT
public:
    explicit DemoEnvironment(QObject *parent = nullptr);
    ~DemoEnvironment() override;

    // Starts the service on 127.0.0.1 and an ephemeral port, installs generated settings
    // (backend "simulated") and chooses the data directory: dataDirectory when given, else the
    // XDG data directory + "/OrvaneIP-demo", never ORVANEIP_DATA_DIR (the normal client's
    // files). False with error set when the service cannot listen.
    bool start(const QString &dataDirectory, QString *error);

    ReferenceService *service() const { return m_service.get(); }
    const ServiceSettings &settings() const { return m_settings; }
    QString dataDirectory() const { return m_dataDirectory; }

    // The demo accounts, for the help texts of the programs that embed the demo.
    static QString accountsHelp();

private:
    std::unique_ptr<ReferenceService> m_service;
    ServiceSettings m_settings;
    QString m_dataDirectory;
};
