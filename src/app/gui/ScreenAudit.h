// Writes down what a screen shows, one JSON object a line per text or control: its words,
// whether they fit the space they are given (or are elided with a tooltip), and the name a
// screen reader says for it. The screenshot tour writes one for every picture when
// ORVANEIP_SCREEN_AUDIT names a file; the tests read it for both languages.
#pragma once

#include <QFile>
#include <QList>
#include <QString>

class QWidget;

class ScreenAudit
{
public:
    // An empty path records nothing.
    explicit ScreenAudit(const QString &path);

    bool isActive() const { return m_file.isOpen(); }
    void record(const QString &screen, const QList<QWidget *> &windows);

private:
    void recordWidget(const QString &screen, QWidget *widget);

    QFile m_file;
};
