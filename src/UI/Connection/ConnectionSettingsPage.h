// The connection settings pane: the automatic reconnect on a cycle switched on or off, and the
// cycle length in seconds. Saving stores both for the connection screen to read.
#pragma once

#include "UI/Toolkit/ViewController.h"

#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

class ConnectionSettingsPage : public ViewController
{
    Q_OBJECT
public:
    static constexpr int MinimumCycle = 10;
    static constexpr int MaximumCycle = 10000;

    explicit ConnectionSettingsPage(QWidget *parent = nullptr);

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
    void viewDidLoad() override;

private:
    QWidget *buildCycleCard();
};
