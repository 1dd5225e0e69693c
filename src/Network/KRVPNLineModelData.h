// One page of the line list: the paging counters and the lines of the page.
#pragma once

#include "Network/JsonNumber.h"
#include "Network/JsonRecord.h"
#include "Network/KRVPNLineModelDataList.h"

#include <QList>
#include <QString>

#include <optional>

// Groups the paging counters with the lines of one page; the list elements are records with a
// field table of their own, so line keys are not repeated here.
struct KRVPNLineModelData
{
    std::optional<JsonNumber> total;
    std::optional<JsonNumber> pre_num;
    std::optional<JsonNumber> page_sum;
    // Text, unlike the three JsonNumber counters above, so convert it before comparing it with
    // them or doing arithmetic.
    std::optional<QString> now_page;
    std::optional<QList<KRVPNLineModelDataList>> list;

    static const JsonFields<KRVPNLineModelData> &jsonFields()
    {
        static const auto fields = JsonFields<KRVPNLineModelData>()
                                       .add("total", &KRVPNLineModelData::total)
                                       .add("pre_num", &KRVPNLineModelData::pre_num)
                                       .add("page_sum", &KRVPNLineModelData::page_sum)
                                       .add("now_page", &KRVPNLineModelData::now_page)
                                       .add("list", &KRVPNLineModelData::list);
        return fields;
    }
};
