// Every public address the client held, the oldest first, kept in address-history.json in
// the data directory: the last MaximumRecords of them, until the user clears the list.
#pragma once

#include "Storage/AddressRecord.h"
#include "Storage/RecordStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <optional>

class AddressHistory : public RecordStore
{
    Q_OBJECT
public:
    static constexpr int MaximumRecords = 1000;

    explicit AddressHistory(QObject *parent = nullptr);

    // The records, oldest first; with since, those still held at or after it.
    QList<AddressRecord> records(const QDateTime &since = QDateTime()) const;
    // The address held now, as far as this file knows (the newest record, while open).
    std::optional<AddressRecord> current() const;

    // A new address is held. An older record still open ends where this one starts: a tunnel
    // holds one address at a time.
    bool begin(const AddressRecord &record, QString *error = nullptr);
    // The address held now was left at end (nothing happens when no record is open, or when
    // the open one is another address).
    bool finish(const QString &ip, const QDateTime &end, QString *error = nullptr);

    // The records as CSV (RFC 4180, a header row, UTF-8): start, end, held_seconds, ip,
    // province, city, line, line_address, line_province, line_city. A field that a
    // spreadsheet would take for a formula is written with a leading apostrophe.
    static QByteArray toCsv(const QList<AddressRecord> &records);
};
