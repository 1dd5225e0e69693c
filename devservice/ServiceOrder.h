// One order of an account: a time package bought, pending until it is paid.
#pragma once

#include <QString>

struct ServiceOrder
{
    QString orderId; // the order number the payment pages take as "?order="
    qint64 uid = 0;  // the account that pays and is credited
    qint64 packageId = 0;
    QString packageName;
    QString money;         // the price paid, decimal text as the records show it
    double hours = 0;      // time credited when paid
    qint64 createTime = 0; // Unix seconds
    bool paid = false;
    QString payType; // "ali" or "wechat" once paid
};
