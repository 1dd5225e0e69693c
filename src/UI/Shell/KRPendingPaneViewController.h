// Stands in a place of the main window whose screen is not part of this build: a quiet,
// empty panel with the product's mark, so the window keeps its shape.
#pragma once

#include "UI/Toolkit/KRViewController.h"

class KRPendingPaneViewController : public KRViewController
{
    Q_OBJECT
public:
    explicit KRPendingPaneViewController(const QString &identifier, QWidget *parent = nullptr);

    const QString &identifier() const { return m_identifier; }

protected:
    void viewDidLoad() override;

private:
    QString m_identifier;
};
