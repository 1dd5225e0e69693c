// The demo plugin: the reference service with the demo's accounts, serving on the socket the
// program opened. Only this function leaves the library; everything else stays inside it.
#include "devservice/DemoPlugin.h"
#include "devservice/ReferenceService.h"

#include <memory>

namespace {

class DemoServicePlugin : public DemoPlugin
{
public:
    bool serve(qintptr listeningSocket, const ServiceSettings &settings, QString *error) override
    {
        ReferenceService::Options options;
        options.qrAutoConfirmAfterPolls = 2; // nobody scans a code on a demo machine
        m_service = std::make_unique<ReferenceService>(settings, options);
        if (!m_service->adopt(listeningSocket)) {
            if (error)
                *error = QStringLiteral("the demo service cannot serve on its socket");
            m_service.reset();
            return false;
        }
        return true;
    }

    void tunnelLeadsTo(const QString &ipNum) override
    {
        // The service lives on the thread that serves it.
        ReferenceService *service = m_service.get();
        if (service)
            QMetaObject::invokeMethod(service, [service, ipNum] { service->tunnelLeadsTo(ipNum); });
    }

private:
    std::unique_ptr<ReferenceService> m_service;
};

} // namespace

extern "C" Q_DECL_EXPORT DemoPlugin *orvaneip_demo_plugin_create()
{
    return new DemoServicePlugin;
}
