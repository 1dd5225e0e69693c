/*
 * Collects the retries of failed loads by name and runs them all from one shared timer or from the
 * button. showFailure() adds an entry and shows the banner; clear() removes one, and once the map
 * is empty the timer stops and the banner hides. Running a retry does not remove its entry, so it
 * is called again every 3 s until clear() is called with its name.
 */
#include "UI/Toolkit/ServiceRetryBanner.h"

#include "UI/Toolkit/ServiceErrorText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

ServiceRetryBanner::ServiceRetryBanner(QWidget *parent)
    : QWidget(parent), m_text(new QLabel(this)),
      m_retryButton(new QPushButton(tr("重试"), this))
{
    setObjectName(QStringLiteral("serviceRetryBanner"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#serviceRetryBanner{background:rgba(226,86,86,0.14);border-radius:6px;}"
                       "#serviceRetryBanner QLabel{color:#f0a0a0;font-size:13px;}"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 6);
    m_text->setWordWrap(true);
    m_retryButton->setObjectName(QStringLiteral("serviceRetryButton"));
    m_retryButton->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_text, 1);
    row->addWidget(m_retryButton);
    m_timer.setInterval(RetryIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ServiceRetryBanner::retry);
    connect(m_retryButton, &QPushButton::clicked, this, &ServiceRetryBanner::retry);
    hide();
}

void ServiceRetryBanner::showFailure(const QString &load, const RequestError &error,
                                     std::function<void()> retry)
{
    // One label serves all loads, so it words the latest failure only, even while several are
    // pending.
    m_text->setText(ServiceErrorText::of(error));
    m_text->setToolTip(error.description);
    m_retries.insert(load, std::move(retry));
    // Starting a running timer again would restart its interval, and loads failing in turn could
    // keep putting off the next attempt.
    if (!m_timer.isActive())
        m_timer.start();
    show();
}

void ServiceRetryBanner::clear(const QString &load)
{
    m_retries.remove(load);
    if (!m_retries.isEmpty())
        return;
    m_timer.stop();
    hide();
}

QString ServiceRetryBanner::text() const
{
    return m_text->text();
}

void ServiceRetryBanner::retry()
{
    // A retry may fail again and hand in a new one: call copies.
    const QList<std::function<void()>> pending = m_retries.values();
    for (const std::function<void()> &again : pending)
        again();
}
