// One package the account can buy.
#pragma once

#include "Network/JsonNumber.h"
#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

// Maps one catalogue entry through a table that ties each JSON key to an optional member. The
// member's type decides which JSON type is accepted, so changing a type here changes which answers
// are read; a key missing from the table is neither read nor written.
struct KRBuyInfoModelDetail
{
    // JsonNumber keeps integral and fractional values apart, so 3 and 37.5 both survive; a quoted
    // "3" leaves the field absent.
    std::optional<JsonNumber> id;
    std::optional<QString> code;
    std::optional<QString> pak_type;
    std::optional<QString> name;
    // Text, not a flag: "0" is a present value, and a JSON true or 1 leaves the field absent.
    std::optional<QString> is_show;
    std::optional<QString> show_num;
    std::optional<QString> show_terminal;
    std::optional<QString> desc;
    std::optional<QString> type;
    std::optional<JsonNumber> value;
    // This and the next two prices are text: "37.5" is kept character for character, while a bare
    // 37.5 leaves the field absent.
    std::optional<QString> show_price;
    std::optional<QString> origin_price;
    std::optional<QString> price;
    std::optional<JsonNumber> status;
    std::optional<JsonNumber> sort;

    static const JsonFields<KRBuyInfoModelDetail> &jsonFields()
    {
        static const auto fields = JsonFields<KRBuyInfoModelDetail>()
                                       .add("id", &KRBuyInfoModelDetail::id)
                                       .add("code", &KRBuyInfoModelDetail::code)
                                       .add("pak_type", &KRBuyInfoModelDetail::pak_type)
                                       .add("name", &KRBuyInfoModelDetail::name)
                                       .add("is_show", &KRBuyInfoModelDetail::is_show)
                                       .add("show_num", &KRBuyInfoModelDetail::show_num)
                                       .add("show_terminal", &KRBuyInfoModelDetail::show_terminal)
                                       .add("desc", &KRBuyInfoModelDetail::desc)
                                       .add("type", &KRBuyInfoModelDetail::type)
                                       .add("value", &KRBuyInfoModelDetail::value)
                                       .add("show_price", &KRBuyInfoModelDetail::show_price)
                                       .add("origin_price", &KRBuyInfoModelDetail::origin_price)
                                       .add("price", &KRBuyInfoModelDetail::price)
                                       .add("status", &KRBuyInfoModelDetail::status)
                                       .add("sort", &KRBuyInfoModelDetail::sort);
        return fields;
    }
};
