// A complaint about a line, as the service received it.
#pragma once

#include <QString>

struct ServiceComplaint
{
    qint64 uid = 0;
    qint64 lineId = 0;
    QString lineName;
    QString title;
    QString content;
    QString phone;
    qint64 time = 0;
};
