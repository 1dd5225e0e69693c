// One line of the service, that is one exit server; the line record that travels between the line
// screens and the connection controller.
#pragma once

#include "Network/JsonNumber.h"
#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

// Describes one line as a flat record in which every member is optional, so a reader must handle
// each one being absent. The static jsonFields() table pairs every member with the JSON key of the
// same name, and KRVPNLineModelData holds these records as the elements of its list. The member
// types are mixed: most are texts, some are qint64 and a few are JsonNumber, so the type has to be
// checked before values are compared or copied elsewhere.
struct KRVPNLineModelDataList
{
    std::optional<JsonNumber> id;
    std::optional<QString> sn;
    // A text, as are the support members below, not a boolean: a present "0" still makes the
    // optional test true, so compare the content and not just the presence.
    std::optional<QString> is_static;
    std::optional<QString> pc_support;
    std::optional<QString> app_support;
    std::optional<QString> plugin_support;
    std::optional<QString> ios_support;
    std::optional<QString> android_support;
    std::optional<QString> status;
    std::optional<QString> http_status;
    std::optional<QString> line_level;
    std::optional<QString> name;
    std::optional<QString> country;
    std::optional<QString> province;
    std::optional<QString> city;
    std::optional<QString> domain;
    std::optional<QString> ip;
    std::optional<QString> ip_num;
    std::optional<QString> agreement;
    std::optional<QString> pass_code;
    std::optional<QString> is_super;
    std::optional<QString> conn_type;
    std::optional<QString> agree_type;
    // Text here but a JsonNumber in KRRandIPModelData; code that fills one record from the other
    // has to convert it.
    std::optional<QString> port;
    // A plain qint64, like the times and the connect counters below, whereas id, load and adsl_num
    // are JsonNumber.
    std::optional<qint64> sort;
    std::optional<JsonNumber> load;
    std::optional<QString> online;
    std::optional<QString> desc;
    std::optional<qint64> update_time;
    std::optional<qint64> create_time;
    std::optional<qint64> fail_connect;
    std::optional<qint64> current_connect;
    std::optional<qint64> history_connect;
    std::optional<JsonNumber> adsl_num;
    // Kept as text, so convert it before ordering lines by it: compared as texts, "100" comes
    // before "20".
    std::optional<QString> ping_num;

    static const JsonFields<KRVPNLineModelDataList> &jsonFields()
    {
        // Built once, on the first call, and shared by all records. The member pointers tie a key
        // to a place in the record, not to one object, so a renamed member needs its add() changed
        // while the key text must stay as it is.
        static const auto fields =
            JsonFields<KRVPNLineModelDataList>()
                .add("id", &KRVPNLineModelDataList::id)
                .add("sn", &KRVPNLineModelDataList::sn)
                .add("is_static", &KRVPNLineModelDataList::is_static)
                .add("pc_support", &KRVPNLineModelDataList::pc_support)
                .add("app_support", &KRVPNLineModelDataList::app_support)
                .add("plugin_support", &KRVPNLineModelDataList::plugin_support)
                .add("ios_support", &KRVPNLineModelDataList::ios_support)
                .add("android_support", &KRVPNLineModelDataList::android_support)
                .add("status", &KRVPNLineModelDataList::status)
                .add("http_status", &KRVPNLineModelDataList::http_status)
                .add("line_level", &KRVPNLineModelDataList::line_level)
                .add("name", &KRVPNLineModelDataList::name)
                .add("country", &KRVPNLineModelDataList::country)
                .add("province", &KRVPNLineModelDataList::province)
                .add("city", &KRVPNLineModelDataList::city)
                .add("domain", &KRVPNLineModelDataList::domain)
                .add("ip", &KRVPNLineModelDataList::ip)
                .add("ip_num", &KRVPNLineModelDataList::ip_num)
                .add("agreement", &KRVPNLineModelDataList::agreement)
                .add("pass_code", &KRVPNLineModelDataList::pass_code)
                .add("is_super", &KRVPNLineModelDataList::is_super)
                .add("conn_type", &KRVPNLineModelDataList::conn_type)
                .add("agree_type", &KRVPNLineModelDataList::agree_type)
                .add("port", &KRVPNLineModelDataList::port)
                .add("sort", &KRVPNLineModelDataList::sort)
                .add("load", &KRVPNLineModelDataList::load)
                .add("online", &KRVPNLineModelDataList::online)
                .add("desc", &KRVPNLineModelDataList::desc)
                .add("update_time", &KRVPNLineModelDataList::update_time)
                .add("create_time", &KRVPNLineModelDataList::create_time)
                .add("fail_connect", &KRVPNLineModelDataList::fail_connect)
                .add("current_connect", &KRVPNLineModelDataList::current_connect)
                .add("history_connect", &KRVPNLineModelDataList::history_connect)
                .add("adsl_num", &KRVPNLineModelDataList::adsl_num)
                .add("ping_num", &KRVPNLineModelDataList::ping_num);
        return fields;
    }
};
