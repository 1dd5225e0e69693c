// One package the account can buy.
#pragma once

#include "Network/JsonNumber.h"
#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

// Describes one catalogue entry as a flat record of optional members, and jsonFields() binds each
// to its JSON key. PackageListReply holds these records in a list and adds the envelope fields
// around it.
struct Package
{
    std::optional<JsonNumber> id;
    std::optional<QString> code;
    std::optional<QString> pak_type;
    std::optional<QString> name;
    // Held as text, so a present "0" passes a test of the optional; look at the content to tell
    // the values apart.
    std::optional<QString> is_show;
    std::optional<QString> show_num;
    std::optional<QString> show_terminal;
    std::optional<QString> desc;
    std::optional<QString> type;
    std::optional<JsonNumber> value;
    // The three prices are texts, whereas PackagePrice::sum_price is a JsonNumber, so comparing a
    // listed price with the queried one takes a conversion.
    std::optional<QString> show_price;
    std::optional<QString> origin_price;
    std::optional<QString> price;
    std::optional<JsonNumber> status;
    std::optional<JsonNumber> sort;

    static const JsonFields<Package> &jsonFields()
    {
        // The table is made on the first call and reused for every package in a list. The member
        // names and the key texts are separate, so renaming a member must leave its key untouched.
        static const auto fields = JsonFields<Package>()
                                       .add("id", &Package::id)
                                       .add("code", &Package::code)
                                       .add("pak_type", &Package::pak_type)
                                       .add("name", &Package::name)
                                       .add("is_show", &Package::is_show)
                                       .add("show_num", &Package::show_num)
                                       .add("show_terminal", &Package::show_terminal)
                                       .add("desc", &Package::desc)
                                       .add("type", &Package::type)
                                       .add("value", &Package::value)
                                       .add("show_price", &Package::show_price)
                                       .add("origin_price", &Package::origin_price)
                                       .add("price", &Package::price)
                                       .add("status", &Package::status)
                                       .add("sort", &Package::sort);
        return fields;
    }
};
