/*
 * Copies line fields between the service's records, where each may be absent, and SavedLine, where
 * an absent one becomes an empty text or id 0; record turns those back into absent fields.
 */
#include "Client/LineRecords.h"

namespace {
template <typename Record> SavedLine savedOf(const Record &line)
{
    SavedLine saved;
    saved.ipNum = line.ip_num.value_or(QString());
    // Needs ipNum set first: a line with ip_num "a" and no ip is saved with "a" in both.
    saved.ip = line.ip.value_or(saved.ipNum);
    saved.id = line.id ? line.id->toInteger() : 0;
    saved.name = line.name.value_or(QString());
    saved.province = line.province.value_or(QString());
    saved.city = line.city.value_or(QString());
    return saved;
}

std::optional<QString> present(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}
} // namespace

SavedLine LineRecords::saved(const ServiceLine &line)
{
    return savedOf(line);
}

SavedLine LineRecords::saved(const RandomLine &line)
{
    return savedOf(line);
}

ServiceLine LineRecords::record(const SavedLine &line)
{
    ServiceLine record;
    record.ip_num = present(line.ipNum);
    record.ip = present(line.ip);
    // 0 is what savedOf stores for a missing id, so it must not come back as a real one.
    if (line.id != 0)
        record.id = JsonNumber::fromInteger(line.id);
    record.name = present(line.name);
    record.province = present(line.province);
    record.city = present(line.city);
    return record;
}
