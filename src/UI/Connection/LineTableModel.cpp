/*
 * Serves the lines of one page as table cells and keeps the delay column current. setLines stores
 * the rows and indexes them by address; when the latency cache reports an address, that index
 * finds the delay cells to refresh. The delays themselves are not stored here: data asks the cache
 * each time a cell is read. A change in whether ICMP can be used refreshes the delay header and
 * the whole delay column.
 */
#include "UI/Connection/LineTableModel.h"

#include "UI/Toolkit/Theme.h"

#include <cmath>

namespace {
const QString kPlaceholder = QStringLiteral("—");
const QString kNoAnswer = QStringLiteral("×");
} // namespace

LineTableModel::LineTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void LineTableModel::setLines(const QList<ServiceLine> &lines)
{
    beginResetModel();
    m_lines = lines;
    // Rebuilt inside the reset, so rows and index agree again before views read them.
    m_rowsOfAddress.clear();
    m_rowsOfAddress.reserve(m_lines.size());
    for (int row = 0; row < m_lines.size(); ++row) {
        const std::optional<QString> &ip = m_lines.at(row).ip;
        // Several lines may share an address: if rows 0 and 3 do, its entry is [0, 3] and one
        // result refreshes both. Lines without an address are left out.
        if (ip && !ip->isEmpty())
            m_rowsOfAddress[*ip].append(row);
    }
    endResetModel();
}

const ServiceLine *LineTableModel::lineAt(int row) const
{
    // The pointer leads into m_lines, so it must not be kept across a call of setLines.
    return row >= 0 && row < m_lines.size() ? &m_lines.at(row) : nullptr;
}

void LineTableModel::setLatencyCache(LineLatencyCache *cache)
{
    // Without this the former cache would go on refreshing rows. m_cache is a QPointer and turns
    // null when the cache is destroyed, which is why its users test it first.
    if (m_cache)
        disconnect(m_cache, nullptr, this, nullptr);
    m_cache = cache;
    if (m_cache) {
        connect(m_cache, &LineLatencyCache::latencyChanged, this, &LineTableModel::addressMeasured);
        connect(m_cache, &LineLatencyCache::icmpAvailabilityChanged, this,
                &LineTableModel::availabilityChanged);
    }
    // Delays shown so far came from the former cache, so the column is read anew, also when the
    // new cache is null.
    availabilityChanged();
}

int LineTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_lines.size());
}

int LineTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LineTableModel::data(const QModelIndex &index, int role) const
{
    const ServiceLine *line = lineAt(index.row());
    if (!line || index.column() < 0 || index.column() >= ColumnCount)
        return {};
    // Without a cache or an address the row uses a default-constructed Latency.
    const LineLatencyCache::Latency latency =
        m_cache && line->ip ? m_cache->latency(*line->ip) : LineLatencyCache::Latency();

    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return nameText(*line);
        case DelayColumn:
            return delayText(latency);
        case LoadColumn:
            return loadText(*line);
        case FeedbackColumn:
            return feedbackTitle();
        }
        break;
    case Qt::ForegroundRole:
        if (index.column() == DelayColumn)
            return delayColor(latency);
        break;
    case Qt::ToolTipRole:
        if (index.column() == DelayColumn) {
            // An ICMP problem concerns every row, so it is shown ahead of the row's own state.
            if (m_cache && m_cache->icmpUnavailable())
                return m_cache->icmpProblem();
            switch (latency.state) {
            case LineLatencyCache::Latency::Unmeasured:
                return tr("尚未测量");
            case LineLatencyCache::Latency::NoAnswer:
                return tr("无应答");
            case LineLatencyCache::Latency::Measured:
                return tr("往返时间 %1 ms").arg(latency.milliseconds, 0, 'f', 1);
            }
        }
        if (index.column() == NameColumn && line->ip)
            return *line->ip;
        break;
    case Qt::TextAlignmentRole:
        return index.column() == NameColumn ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                            : int(Qt::AlignCenter);
    case LineRole:
        return QVariant::fromValue(*line);
    case LatencyStateRole:
        return int(latency.state);
    }
    return {};
}

QVariant LineTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    const bool unavailable = m_cache && m_cache->icmpUnavailable();
    if (role == Qt::DisplayRole) {
        switch (section) {
        case NameColumn:
            return tr("线路");
        case DelayColumn:
            return unavailable ? tr("延迟（无法测量）") : tr("延迟");
        case LoadColumn:
            return tr("负载");
        case FeedbackColumn:
            return tr("反馈");
        }
    }
    if (role == Qt::ToolTipRole && section == DelayColumn && unavailable)
        // Why, and how an administrator allows unprivileged ping on this machine.
        return tr("无法打开 ICMP 套接字，延迟无法测量：%1。\n"
                  "本机的用户组不在 net.ipv4.ping_group_range 内；管理员可以这样允许：\n"
                  "sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"")
            .arg(m_cache->icmpProblem());
    return {};
}

QString LineTableModel::delayText(const LineLatencyCache::Latency &latency)
{
    switch (latency.state) {
    case LineLatencyCache::Latency::Measured:
        // Rounding alone would show 0.4 as "0 ms"; from 0.5 on it gives at least "1 ms", and 12.6
        // gives "13 ms".
        return latency.milliseconds < 0.5
                   ? QStringLiteral("<1 ms")
                   : QStringLiteral("%1 ms").arg(qRound64(latency.milliseconds));
    case LineLatencyCache::Latency::NoAnswer:
        return kNoAnswer;
    case LineLatencyCache::Latency::Unmeasured:
        break;
    }
    return kPlaceholder;
}

QColor LineTableModel::delayColor(const LineLatencyCache::Latency &latency)
{
    switch (latency.state) {
    case LineLatencyCache::Latency::Measured:
        // Compares the unrounded time: 149.6 reads "150 ms" yet still gets the good colour, while
        // 150 itself does not.
        return latency.milliseconds < GoodMilliseconds ? Theme::successColor()
                                                       : QColor(0xf5, 0xa6, 0x23);
    case LineLatencyCache::Latency::NoAnswer:
        return QColor(0xe8, 0x4d, 0x4d);
    case LineLatencyCache::Latency::Unmeasured:
        break;
    }
    return Theme::mutedTextColor();
}

QString LineTableModel::loadText(const ServiceLine &line)
{
    // A missing load shows the bare dash, without a percent sign.
    return line.load ? line.load->toText() + QLatin1Char('%') : kPlaceholder;
}

QString LineTableModel::nameText(const ServiceLine &line)
{
    // Only an absent name becomes the dash; an empty one stays empty.
    return line.name.value_or(kPlaceholder);
}

void LineTableModel::addressMeasured(const QString &address)
{
    const auto it = m_rowsOfAddress.constFind(address);
    // An address that no row of the current page has is ignored.
    if (it == m_rowsOfAddress.constEnd())
        return;
    for (int row : *it) {
        const QModelIndex cell = index(row, DelayColumn);
        Q_EMIT dataChanged(cell, cell);
    }
}

void LineTableModel::availabilityChanged()
{
    Q_EMIT headerDataChanged(Qt::Horizontal, DelayColumn, DelayColumn);
    // With no rows the last row would be -1, which makes no valid index, so only the header is
    // announced.
    if (!m_lines.isEmpty())
        Q_EMIT dataChanged(index(0, DelayColumn), index(int(m_lines.size()) - 1, DelayColumn));
}
