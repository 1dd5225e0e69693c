// How the commands show what the client keeps in its data directory (favourite and recent
// lines, the addresses held), and what they say when one of those files was damaged.
#pragma once

#include "Storage/AddressRecord.h"
#include "Storage/RecentLines.h"
#include "Storage/SavedLine.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class CliContext;
class RecordStore;

class KeptRecordFormat
{
public:
    // ip_num, ip, id, name, province, city; id is null when unknown.
    static QJsonObject line(const SavedLine &line);
    // "127.16.0.2	太原电信01	山西 太原"
    static QString lineText(const SavedLine &line);
    static QJsonObject recent(const RecentLines::Entry &entry);
    static QString recentText(const RecentLines::Entry &entry);
    // start and end in UTC (ISO 8601), end and held_seconds null while the end is unknown.
    static QJsonObject address(const AddressRecord &record);
    static QString addressText(const AddressRecord &record);
    // A point in time as the user's local date and time.
    static QString localTime(const QDateTime &time);

    // Prints a list: {"key":[objects]}, or one row a line (nothing when empty, and emptyNote
    // beside it for a person at a terminal). Ends the command.
    static void printList(CliContext &ctx, const QString &key, const QJsonArray &objects,
                          const QStringList &rows, const QString &emptyNote);

    // Forgets every record of the store, which held count of them ("forgot 3 addresses",
    // {"cleared":3}). Ends the command.
    static void clear(CliContext &ctx, RecordStore &store, int count, const QString &what);

    // Says that the store's file was damaged and where its old contents went; false, with
    // the command ended, when the file cannot be read at all (nothing is written over it).
    static bool usable(CliContext &ctx, const RecordStore &store, const QString &what);
    // Only says so, when it was damaged.
    static void noteSetAside(CliContext &ctx, const RecordStore &store, const QString &what);
};
