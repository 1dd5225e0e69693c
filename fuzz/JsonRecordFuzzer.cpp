// Service answers mapped to every record type: the mapper takes any body without harm, and a
// record written back to JSON reads back as the same record.
#include "FuzzInput.h"

#include "Network/AccountCheckReply.h"
#include "Network/ApiTransport.h"
#include "Network/CreatedOrderReply.h"
#include "Network/JsonRecord.h"
#include "Network/LastOrderReply.h"
#include "Network/LineListReply.h"
#include "Network/LoginReply.h"
#include "Network/OrderListReply.h"
#include "Network/PackageListReply.h"
#include "Network/PlaceListReply.h"
#include "Network/PriceReply.h"
#include "Network/PublicAddressReply.h"
#include "Network/RandomLineReply.h"
#include "Network/ReplyEnvelope.h"
#include "Network/UsageSummaryReply.h"
#include "Network/WeChatLoginCodeReply.h"
#include "Network/WeChatPayReply.h"
#include "Network/WebAddressesReply.h"

#include <QJsonDocument>

namespace {

// Checks one record type T against one body. The caller passes the same body already parsed as
// object, or null if that parse failed, and the result for T is measured against it.
template <typename T> void mapAnswer(const QByteArray &body, const QJsonObject *object)
{
    const std::optional<T> record = JsonRecord::fromJson<T>(body);
    // Mapping must succeed exactly when the body parsed as an object. Past the return below,
    // object is therefore not null and can be dereferenced in the loop.
    FUZZ_EXPECT(bool(record) == bool(object));
    if (!record)
        return;
    const QJsonObject written = JsonRecord::toObject(*record);
    const QJsonObject again = JsonRecord::toObject(JsonRecord::fromObject<T>(written));
    // Compared with the first written form and not with the body, which may hold keys that the
    // record does not write.
    FUZZ_EXPECT(again == written);
    const QStringList names = T::jsonFields().names();
    // Only fields of the record are written, each from the key of the same name and of the
    // JSON type that came.
    for (auto it = written.constBegin(); it != written.constEnd(); ++it) {
        FUZZ_EXPECT(names.contains(it.key()) && object->contains(it.key()));
        // Only the types are compared, not the values: a key that came as the string "5" and is
        // written as the number 5 stops the run.
        FUZZ_EXPECT(it.value().type() == object->value(it.key()).type());
    }
    // The base check also holds for ReplyEnvelope itself. For other types the call is not
    // instantiated, so dispatch need not accept them.
    if constexpr (std::is_base_of_v<ReplyEnvelope, T>)
        (void)ApiTransport::dispatch(*record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    QJsonObject object;
    const bool isObject = JsonRecord::parseObject(body, &object, nullptr);
    // Null marks a refused body, which keeps it distinct from an object without keys.
    const QJsonObject *parsed = isObject ? &object : nullptr;

    // Each type gets the same body, whichever reply it resembles; a new reply type is exercised
    // only once it is added here.
    mapAnswer<ReplyEnvelope>(body, parsed);
    mapAnswer<PackageListReply>(body, parsed);
    mapAnswer<AccountCheckReply>(body, parsed);
    mapAnswer<PublicAddressReply>(body, parsed);
    mapAnswer<UsageSummaryReply>(body, parsed);
    mapAnswer<WebAddressesReply>(body, parsed);
    mapAnswer<LastOrderReply>(body, parsed);
    mapAnswer<LoginReply>(body, parsed);
    mapAnswer<OrderListReply>(body, parsed);
    mapAnswer<CreatedOrderReply>(body, parsed);
    mapAnswer<PriceReply>(body, parsed);
    mapAnswer<PlaceListReply>(body, parsed);
    mapAnswer<RandomLineReply>(body, parsed);
    mapAnswer<LineListReply>(body, parsed);
    mapAnswer<WeChatPayReply>(body, parsed);
    mapAnswer<WeChatLoginCodeReply>(body, parsed);
    return 0;
}
