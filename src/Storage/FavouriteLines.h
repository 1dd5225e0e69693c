// The lines the user starred, in the order they were added, kept in favourites.json in the
// data directory. The service keeps no favourites a client could read, so they stay here.
#pragma once

#include "Storage/RecordStore.h"
#include "Storage/SavedLine.h"

#include <QList>
#include <QSet>

class FavouriteLines : public RecordStore
{
    Q_OBJECT
public:
    // More than anyone stars by hand; the file stays small.
    static constexpr int MaximumLines = 500;

    explicit FavouriteLines(QObject *parent = nullptr);

    QList<SavedLine> lines() const;
    bool contains(const QString &ipNum) const { return m_ipNums.contains(ipNum); }

    // Adds the line at the end; a line already there keeps its place and takes the newer
    // name and place. False, with error set, when the list is full or cannot be written.
    bool add(const SavedLine &line, QString *error = nullptr);
    // Removes the line of that address; removed (when given) says whether it was there.
    bool remove(const QString &ipNum, bool *removed = nullptr, QString *error = nullptr);

private:
    void index();

    QSet<QString> m_ipNums;
};
