// What `nft -j list table inet orvaneip` prints, read back by the firewall helper: any text
// gives the table's state or nothing, and a state names only what a listing can hold.
#include "FuzzInput.h"

#include "FirewallRuleset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<FirewallState> state = FirewallRuleset::parseListing(json);
    if (!state)
        return 0;
    FUZZ_EXPECT(state->enabled);
    for (const FirewallEndpoint &service : state->services)
        FUZZ_EXPECT(service.port > 0);
    // Read twice, the same: nothing depends on more than the text.
    const std::optional<FirewallState> again = FirewallRuleset::parseListing(json);
    FUZZ_EXPECT(again && again->ikeServers == state->ikeServers &&
                again->services == state->services && again->tunnel == state->tunnel &&
                again->owner == state->owner && again->droppedPackets == state->droppedPackets);
    return 0;
}
