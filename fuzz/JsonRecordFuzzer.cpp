// Service answers mapped to every record type: the mapper takes any body without harm, and a
// record written back to JSON reads back as the same record.
#include "FuzzInput.h"

#include "Network/JsonRecord.h"
#include "Network/KRBaseModel.h"
#include "Network/KRBuyInfoModel.h"
#include "Network/KRCheckIPModel.h"
#include "Network/KRGetIPModel.h"
#include "Network/KRHomePageModel.h"
#include "Network/KRInitInfoModel.h"
#include "Network/KRLastPackageModel.h"
#include "Network/KRLoginModel.h"
#include "Network/KROrderInfoModel.h"
#include "Network/KRPayInfoModel.h"
#include "Network/KRPayMoneyModel.h"
#include "Network/KRProvinceModel.h"
#include "Network/KRRandIPModel.h"
#include "Network/KRVPNLineModel.h"
#include "Network/KRWeChatPayModel.h"
#include "Network/NetRequestTool.h"
#include "Network/WeChatQRModel.h"

#include <QJsonDocument>

namespace {

template <typename T> void mapAnswer(const QByteArray &body, const QJsonObject *object)
{
    const std::optional<T> record = JsonRecord::fromJson<T>(body);
    FUZZ_EXPECT(bool(record) == bool(object));
    if (!record)
        return;
    const QJsonObject written = JsonRecord::toObject(*record);
    const QJsonObject again = JsonRecord::toObject(JsonRecord::fromObject<T>(written));
    FUZZ_EXPECT(again == written);
    const QStringList names = T::jsonFields().names();
    // Only fields of the record are written, each from the key of the same name and of the
    // JSON type that came.
    for (auto it = written.constBegin(); it != written.constEnd(); ++it) {
        FUZZ_EXPECT(names.contains(it.key()) && object->contains(it.key()));
        FUZZ_EXPECT(it.value().type() == object->value(it.key()).type());
    }
    if constexpr (std::is_base_of_v<KRBaseModel, T>)
        (void)NetRequestTool::dispatch(*record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    QJsonObject object;
    const bool isObject = JsonRecord::parseObject(body, &object, nullptr);
    const QJsonObject *parsed = isObject ? &object : nullptr;

    mapAnswer<KRBaseModel>(body, parsed);
    mapAnswer<KRBuyInfoModel>(body, parsed);
    mapAnswer<KRCheckIPModel>(body, parsed);
    mapAnswer<KRGetIPModel>(body, parsed);
    mapAnswer<KRHomePageModel>(body, parsed);
    mapAnswer<KRInitInfoModel>(body, parsed);
    mapAnswer<KRLastPackageModel>(body, parsed);
    mapAnswer<KRLoginModel>(body, parsed);
    mapAnswer<KROrderInfoModel>(body, parsed);
    mapAnswer<KRPayInfoModel>(body, parsed);
    mapAnswer<KRPayMoneyModel>(body, parsed);
    mapAnswer<KRProvinceModel>(body, parsed);
    mapAnswer<KRRandIPModel>(body, parsed);
    mapAnswer<KRVPNLineModel>(body, parsed);
    mapAnswer<KRWeChatPayModel>(body, parsed);
    mapAnswer<WeChatQRModel>(body, parsed);
    return 0;
}
