// The connection settings pane: the automatic reconnect on a cycle switched on or off, and the
// cycle length in seconds, then leak protection, the language and the desktop's settings.
// Saving hands the cycle settings to the connection.
#pragma once

#include <QWidget>

#include <optional>

class ConnectionManager;
class QCheckBox;
class QLineEdit;
class QPushButton;

class ConnectionSettingsPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MinimumCycle = 10;
    static constexpr int MaximumCycle = 10000;

    explicit ConnectionSettingsPage(ConnectionManager *connection, QWidget *parent = nullptr);

    QPushButton *titleButton = nullptr;
    QCheckBox *autoToggle = nullptr;
    QLineEdit *timeTextField = nullptr;
    QPushButton *saveButton = nullptr;

    // Validates and stores both values.
    void save();
    // The pane's close control.
    void closePane();

    // The cycle length a text gives: decimal digits only, from 10 to 10000; none otherwise.
    static std::optional<int> cycleLengthOf(const QString &text);

protected:
    // Each showing shows the stored cycle settings.
    void showEvent(QShowEvent *event) override;

private:
    void build();
    QWidget *buildCycleCard();

    ConnectionManager *m_connection;
};
