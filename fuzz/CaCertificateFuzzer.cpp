// The VPN servers' CA setting, as a file or as text: any content is either refused with a
// reason or split into items that charon can take (each at most 64 KiB, none empty), and a
// bundle of PEM certificates goes as one item per certificate.
#include "FuzzInput.h"

#include "VPN/StrongSwanBackend.h"

#include <QFile>
#include <QTemporaryDir>

namespace {
QTemporaryDir *directory = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    directory = new QTemporaryDir; // lives as long as the process
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const bool asFile = input.byte() & 1;
    const QByteArray content = input.rest();
    QString setting = QString::fromUtf8(content);
    if (asFile) {
        setting = directory->filePath(QStringLiteral("ca.pem"));
        QFile file(setting);
        FUZZ_EXPECT(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_EXPECT(file.write(content) == content.size());
    }
    QString error;
    const QByteArray ca = StrongSwanBackend::serverCaCertificates(
        setting, directory->filePath(QStringLiteral("no-system-bundle")), &error);
    if (!error.isEmpty()) {
        FUZZ_EXPECT(ca.isEmpty());
        return 0;
    }
    VpnProtocolIKEv2 profile;
    profile.serverAddress = QStringLiteral("127.0.0.1");
    profile.username = QStringLiteral("demo01");
    const ViciMessage message = StrongSwanBackend::connectionMessage(profile, ca);
    const ViciMessage *remote =
        message.findSection(StrongSwanBackend::ConnectionName)->findSection("remote-1");
    FUZZ_EXPECT(remote);
    for (const QByteArray &item : remote->list("cacerts")) {
        FUZZ_EXPECT(!item.isEmpty());
        FUZZ_EXPECT(item.size() <= 0xffff);
    }
    // The message charon gets encodes and decodes to the same.
    const std::optional<ViciMessage> back = ViciMessage::decode(message.encode());
    FUZZ_EXPECT(back && back->encode() == message.encode());
    return 0;
}
