// The firewall helper's State reply as the client reads it: any dictionary, with any keys and
// values of any type, reads as a state that claims nothing the reply did not say with the
// right type.
#include "FuzzInput.h"

#include "Firewall/FirewallHelper.h"

#include <QVariantMap>

namespace {

QVariant valueOf(FuzzInput &input)
{
    const QByteArray text = input.field();
    switch (input.byte() % 8) {
    case 0:
        return bool(text.size() & 1);
    case 1:
        return QString::fromUtf8(text);
    case 2:
        return QString::fromUtf8(text).split(QLatin1Char(','));
    case 3:
        return QVariant::fromValue(qulonglong(text.toULongLong()));
    case 4:
        return text.toInt();
    case 5:
        return text.toDouble();
    case 6:
        return text;
    default:
        return QVariantMap{{QString::fromUtf8(text), text}};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    QVariantMap reply;
    while (!input.atEnd()) {
        const QString key = QString::fromUtf8(input.field('='));
        reply.insert(key, valueOf(input));
    }
    const FirewallHelper::State state = FirewallHelper::stateFrom(reply);
    const auto said = [&reply](const char *key, QMetaType type) {
        const QVariant v = reply.value(QLatin1String(key));
        return v.metaType() == type ? v : QVariant();
    };
    FUZZ_EXPECT(state.enabled == said("enabled", QMetaType::fromType<bool>()).toBool());
    FUZZ_EXPECT(state.allowLan == said("allowLan", QMetaType::fromType<bool>()).toBool());
    FUZZ_EXPECT(state.servers ==
                said("servers", QMetaType::fromType<QStringList>()).toStringList());
    FUZZ_EXPECT(state.tunnel == said("tunnel", QMetaType::fromType<QString>()).toString());
    // A reply that is no dictionary at all is a state that is off.
    const FirewallHelper::State none = FirewallHelper::stateFrom(QVariant(reply.keys()));
    FUZZ_EXPECT(!none.enabled && none.servers.isEmpty() && none.tunnel.isEmpty());
    return 0;
}
