/*
 * Builds a centred logo and product name when the view loads, and carries the identifier it was
 * made with, so several placeholders can be told apart.
 */
#include "UI/Shell/KRPendingPaneViewController.h"

#include "UI/Toolkit/Assets.h"

#include <QLabel>
#include <QVBoxLayout>

KRPendingPaneViewController::KRPendingPaneViewController(const QString &identifier, QWidget *parent)
    : KRViewController(parent), m_identifier(identifier)
{
    setObjectName(identifier);
}

void KRPendingPaneViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *mark = new QLabel(this);
    mark->setPixmap(Assets::image(QStringLiteral("登录logo"), QSize(56, 56)));
    mark->setAlignment(Qt::AlignCenter);
    auto *name = new QLabel(QStringLiteral("OrvaneIP"), this);
    name->setAlignment(Qt::AlignCenter);
    name->setProperty("role", QStringLiteral("muted"));
    // Equal stretches above and below keep the logo and name in the middle at any height.
    layout->addStretch();
    layout->addWidget(mark);
    layout->addWidget(name);
    layout->addStretch();
    // The mark is shown dimmed: this place has nothing to offer yet.
    mark->setEnabled(false);
}
