// charon's list-sa answers as the strongSwan backend reads them while a tunnel is up: any
// message decides whether our IKE SA waits for the server, only from our connection's own
// section, and the same once written out and read again.
#include "FuzzInput.h"

#include "VPN/StrongSwanBackend.h"
#include "VPN/ViciMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<ViciMessage> answer = ViciMessage::decode(bytes);
    if (!answer)
        return 0;
    const bool awaits = StrongSwanBackend::awaitsServer(*answer);
    if (!answer->findSection(StrongSwanBackend::ConnectionName))
        FUZZ_EXPECT(!awaits);
    const std::optional<ViciMessage> again = ViciMessage::decode(answer->encode());
    FUZZ_EXPECT(again && StrongSwanBackend::awaitsServer(*again) == awaits);
    return 0;
}
