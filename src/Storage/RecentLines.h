// The lines connected to lately, the newest first, each once, kept in recent-lines.json in
// the data directory.
#pragma once

#include "Storage/RecordStore.h"
#include "Storage/SavedLine.h"

#include <QDateTime>
#include <QList>

class RecentLines : public RecordStore
{
    Q_OBJECT
public:
    static constexpr int MaximumLines = 20;

    struct Entry
    {
        SavedLine line;
        QDateTime usedAt; // the last connection to it
    };

    explicit RecentLines(QObject *parent = nullptr);

    QList<Entry> entries() const;
    // The line was connected to at the given time: it moves to the front (once), and the
    // oldest beyond MaximumLines are forgotten.
    bool use(const SavedLine &line, const QDateTime &at, QString *error = nullptr);
};
