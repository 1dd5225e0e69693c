// One line of the service, that is one exit server; the line record that travels between the line
// screens and the connection controller.
#pragma once

#include "Network/JsonNumber.h"
#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

// Holds one line as a plain value whose members are all optional, together with a table that ties
// each JSON name to the member of the same name. Every member starts unset, which differs from
// empty text or zero, so a reader has to check it or supply a default first. Members and table
// must change together: a member without an entry in jsonFields() stays outside the JSON mapping,
// and a renamed key no longer matches the name the service uses.
struct ServiceLine
{
    // Kept as a JsonNumber, whereas ServiceParameters::complaint() takes its line id as text, so
    // the id needs converting on the way there.
    std::optional<JsonNumber> id;
    std::optional<QString> sn;
    // Text, not a bool: a set value of "false" still makes the optional test true, so compare the
    // content.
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
    // As text the code keeps leading zeros, so "0042" does not shrink to 42.
    std::optional<QString> pass_code;
    std::optional<QString> is_super;
    std::optional<QString> conn_type;
    std::optional<QString> agree_type;
    // Also text; convert it and check the result before using it as a number, since text can be
    // empty or hold no digits.
    std::optional<QString> port;
    std::optional<qint64> sort;
    std::optional<JsonNumber> load;
    std::optional<QString> online;
    std::optional<QString> desc;
    // A qint64, like the other times and counters, so large values do not overflow 32 bits; zero
    // is a set value, unlike an absent one.
    std::optional<qint64> update_time;
    std::optional<qint64> create_time;
    std::optional<qint64> fail_connect;
    std::optional<qint64> current_connect;
    std::optional<qint64> history_connect;
    std::optional<JsonNumber> adsl_num;
    std::optional<QString> ping_num;

    // Returns a reference to one shared table, valid until the program ends; callers neither own
    // it nor need an instance of the record.
    static const JsonFields<ServiceLine> &jsonFields()
    {
        // Built on the first call and reused afterwards; the language makes this initialisation
        // happen once even with concurrent callers. Each entry pairs a key with a member pointer,
        // so the member's type comes along.
        static const auto fields = JsonFields<ServiceLine>()
                                       .add("id", &ServiceLine::id)
                                       .add("sn", &ServiceLine::sn)
                                       .add("is_static", &ServiceLine::is_static)
                                       .add("pc_support", &ServiceLine::pc_support)
                                       .add("app_support", &ServiceLine::app_support)
                                       .add("plugin_support", &ServiceLine::plugin_support)
                                       .add("ios_support", &ServiceLine::ios_support)
                                       .add("android_support", &ServiceLine::android_support)
                                       .add("status", &ServiceLine::status)
                                       .add("http_status", &ServiceLine::http_status)
                                       .add("line_level", &ServiceLine::line_level)
                                       .add("name", &ServiceLine::name)
                                       .add("country", &ServiceLine::country)
                                       .add("province", &ServiceLine::province)
                                       .add("city", &ServiceLine::city)
                                       .add("domain", &ServiceLine::domain)
                                       .add("ip", &ServiceLine::ip)
                                       .add("ip_num", &ServiceLine::ip_num)
                                       .add("agreement", &ServiceLine::agreement)
                                       .add("pass_code", &ServiceLine::pass_code)
                                       .add("is_super", &ServiceLine::is_super)
                                       .add("conn_type", &ServiceLine::conn_type)
                                       .add("agree_type", &ServiceLine::agree_type)
                                       .add("port", &ServiceLine::port)
                                       .add("sort", &ServiceLine::sort)
                                       .add("load", &ServiceLine::load)
                                       .add("online", &ServiceLine::online)
                                       .add("desc", &ServiceLine::desc)
                                       .add("update_time", &ServiceLine::update_time)
                                       .add("create_time", &ServiceLine::create_time)
                                       .add("fail_connect", &ServiceLine::fail_connect)
                                       .add("current_connect", &ServiceLine::current_connect)
                                       .add("history_connect", &ServiceLine::history_connect)
                                       .add("adsl_num", &ServiceLine::adsl_num)
                                       .add("ping_num", &ServiceLine::ping_num);
        return fields;
    }
};
