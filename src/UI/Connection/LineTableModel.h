// The lines of the page shown, as table rows: name, measured delay, load and the feedback
// button. Delays come from the latency cache and change in place as results arrive.
#pragma once

#include "Network/ServiceLine.h"
#include "Ping/LineLatencyCache.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>

class LineTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        NameColumn = 0,     // the line's name
        DelayColumn = 1,    // the measured round-trip time
        LoadColumn = 2,     // the line's load in percent
        FeedbackColumn = 3, // the button that opens the complaint form
        ColumnCount
    };
    enum Role {
        LineRole = Qt::UserRole + 1, // the ServiceLine of the row
        LatencyStateRole,            // LineLatencyCache::Latency::State of the row's address
    };

    // Below this round-trip time a line counts as good.
    static constexpr double GoodMilliseconds = 150;

    explicit LineTableModel(QObject *parent = nullptr);

    // Replaces every row at once.
    void setLines(const QList<ServiceLine> &lines);
    const QList<ServiceLine> &lines() const { return m_lines; }
    const ServiceLine *lineAt(int row) const;

    // The cache the delay column reads; not owned.
    void setLatencyCache(LineLatencyCache *cache);
    LineLatencyCache *latencyCache() const { return m_cache; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // "—" before a result, "N ms" after a reply, "×" without one.
    static QString delayText(const LineLatencyCache::Latency &latency);
    static QColor delayColor(const LineLatencyCache::Latency &latency);
    // The load as the service sent it, followed by "%": 40 gives "40%", 37.5 gives "37.5%".
    static QString loadText(const ServiceLine &line);
    static QString nameText(const ServiceLine &line);

    static QString feedbackTitle() { return tr("反馈"); }

private:
    void addressMeasured(const QString &address);
    void availabilityChanged();

    QList<ServiceLine> m_lines;
    QHash<QString, QList<int>> m_rowsOfAddress;
    QPointer<LineLatencyCache> m_cache;
};
