// Messages from charon's VICI socket decoded: any bytes are decoded without harm, and a
// decoded message encodes back to exactly the bytes it came from.
#include "FuzzInput.h"

#include "VPN/ViciMessage.h"

namespace {

// Reads every entry the way the backends do, down through the sections.
void walk(const ViciMessage &message, int depth)
{
    FUZZ_EXPECT(depth <= 64);
    for (const QByteArray &name : message.sectionNames()) {
        const ViciMessage *section = message.findSection(name);
        FUZZ_EXPECT(section);
        (void)section->value(name);
        (void)section->list(name);
        walk(*section, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<ViciMessage> message = ViciMessage::decode(bytes);
    if (!message)
        return 0;
    FUZZ_EXPECT(message->encode() == bytes);
    walk(*message, 0);
    const ViciMessage copy = *message;
    FUZZ_EXPECT(copy.encode() == bytes);
    return 0;
}
