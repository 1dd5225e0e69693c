/*
 * Shows a one-button alert as a window-modal sheet. Both show overloads pass their text to
 * present, which builds the message box, places it below the top edge of the caller's window and
 * opens it. Since open() does not block, show returns while the sheet is still up, and anything
 * that must wait for the user belongs in onDismissed.
 */
#include "UI/Toolkit/AlertSheet.h"

#include "UI/Toolkit/Assets.h"

#include <QMessageBox>
#include <QPushButton>

void AlertSheet::show(const QString &message, QWidget *over)
{
    present(QStringLiteral("OrvaneIP"), message, QString(), over, {});
}

void AlertSheet::show(const QString &title, const QString &message, QWidget *over,
                      std::function<void()> onDismissed)
{
    present(title, message, QStringLiteral("头像"), over, std::move(onDismissed));
}

void AlertSheet::present(const QString &title, const QString &message, const QString &iconName,
                         QWidget *over, std::function<void()> onDismissed)
{
    QWidget *window = over ? over->window() : nullptr;
    // Returning here drops onDismissed without running it, so callers can't count on it being
    // called.
    if (!window || !window->isVisible())
        return;
    // A sheet: window-modal, frameless, hanging from the top edge of its window.
    auto *box = new QMessageBox(window); // owned by the window, deleted when closed
    box->setObjectName(QStringLiteral("AlertSheet"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlags(Qt::Sheet | Qt::FramelessWindowHint);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    // A named picture replaces the warning icon set above.
    if (!iconName.isEmpty())
        box->setIconPixmap(Assets::image(iconName, QSize(48, 48)));
    box->setText(title);
    box->setInformativeText(message);
    QPushButton *ok = box->addButton(tr("确定"), QMessageBox::AcceptRole);
    box->setDefaultButton(ok);
    QObject::connect(box, &QMessageBox::finished, box, [onDismissed = std::move(onDismissed)] {
        if (onDismissed)
            onDismissed();
    });
    // The width must be settled before centring: a frame spanning x 100 to 899 has its centre at
    // 499, so a 300-wide box starts at 349.
    box->adjustSize();
    const QRect frame = window->frameGeometry();
    box->move(frame.center().x() - box->width() / 2, frame.top() + 30);
    box->open();
}
