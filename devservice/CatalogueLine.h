// One exit line (server) of the service's catalogue.
#pragma once

#include <QJsonObject>
#include <QString>

struct CatalogueLine
{
    qint64 id = 0;
    QString name;
    QString province;
    QString city;
    QString isp;
    QString ip;    // ping target, on loopback
    QString ipNum; // the address the tunnel connects to, on loopback
    double load = 0;
    int port = 4500;
    bool superLine = false;
    int level = 1;
    qint64 createTime = 0;
    int currentConnect = 0;
    int historyConnect = 0;
    int failConnect = 0;
    int adslNum = 0;

    // The line as the line list answers it (every field of the line record).
    QJsonObject toListJson() const;
    // The line as the random-line operation answers it.
    QJsonObject toRandomJson() const;
};
