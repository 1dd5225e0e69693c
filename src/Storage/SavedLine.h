// A line of the service as the client keeps it between runs (favourites, recent lines, the
// address history): enough to show it and to connect to it again without asking the service.
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

struct SavedLine
{
    QString ipNum;    // the address the tunnel connects to; what tells one line from another
    QString ip;       // the address its latency is measured on
    qint64 id = 0;    // the service's number for the line; 0 when unknown
    QString name;     // "西城移动01"
    QString province; // where the line leaves: province and city
    QString city;

    bool isValid() const { return !ipNum.isEmpty(); }
    bool operator==(const SavedLine &other) const;
    bool operator!=(const SavedLine &other) const { return !(*this == other); }

    // The fields under the line record's own names (ip_num, ip, id, name, province, city).
    QJsonObject toJson() const;
    // Nothing when the object names no ip_num or a field has the wrong type.
    static std::optional<SavedLine> fromJson(const QJsonObject &object);
};
