// The pane stack beside the main menu: the four panes by index (line picker, checkout, records,
// connection settings), one shown at a time.
#pragma once

#include <QWidget>

#include <QList>
#include <QPointer>
#include <QStringList>

class ContentFrame;

class PaneStack : public QWidget
{
    Q_OBJECT
public:
    explicit PaneStack(QWidget *parent = nullptr);

    static constexpr int SettingPaneIndex = 3;

    ContentFrame *contentFrame = nullptr;
    // The panes by index: the line picker, the checkout, the order records, the settings.
    QList<QPointer<QWidget>> panes;

    // Shows the pane of the user info "index" (a decimal string "0" to "3"); anything else is
    // ignored.
    void showPaneFromInfo(const QVariantMap &userInfo);
    void showSettingsPane();
    void showPane(int index);
    int currentIndex() const { return m_currentIndex; }

private:
    void build();
    int m_currentIndex = -1;
};
