// A line in a pane saying that a load failed and why, with a retry button. While it shows,
// the load is tried again every few seconds, so the pane fills by itself once the service
// answers again; what the pane showed before stays.
#pragma once

#include "Network/RequestError.h"

#include <QMap>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

class ServiceRetryBanner : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RetryIntervalMs = 3000;

    explicit ServiceRetryBanner(QWidget *parent = nullptr);

    // Shows the user's words for error (the system's description in the tooltip) and keeps
    // retry of the load named load for the button and the timer; a later failure of the same
    // load replaces its retry, other loads keep theirs.
    void showFailure(const QString &load, const RequestError &error, std::function<void()> retry);
    // The load succeeded: its retry is forgotten, and the banner hides once none is left.
    void clear(const QString &load);

    QString text() const;
    QPushButton *retryButton() const { return m_retryButton; }

private:
    void retry();

    QLabel *m_text;
    QPushButton *m_retryButton;
    QTimer m_timer;
    QMap<QString, std::function<void()>> m_retries;
};
