// A login session of the reference service.
#pragma once

#include <QString>

struct ServiceSession
{
    QString id;
    qint64 uid = 0;
    bool wechat = false; // opened by a QR login: the client then signs with the WeChat name
    qint64 createdAt = 0;
};
