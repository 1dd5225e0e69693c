// One page of the line list: the paging counters and the lines of the page.
#pragma once

#include "Network/JsonNumber.h"
#include "Network/JsonRecord.h"
#include "Network/ServiceLine.h"

#include <QList>
#include <QString>

#include <optional>

// Couples the paging counters with the ServiceLine records of one page. The list is optional as
// well, so a page without a list differs from a page whose list is empty.
struct LinePage
{
    std::optional<JsonNumber> total;
    std::optional<JsonNumber> pre_num;
    std::optional<JsonNumber> page_sum;
    // The one counter kept as text; convert it before comparing it with the JsonNumber members.
    std::optional<QString> now_page;
    std::optional<QList<ServiceLine>> list;

    static const JsonFields<LinePage> &jsonFields()
    {
        static const auto fields = JsonFields<LinePage>()
                                       .add("total", &LinePage::total)
                                       .add("pre_num", &LinePage::pre_num)
                                       .add("page_sum", &LinePage::page_sum)
                                       .add("now_page", &LinePage::now_page)
                                       .add("list", &LinePage::list);
        return fields;
    }
};
