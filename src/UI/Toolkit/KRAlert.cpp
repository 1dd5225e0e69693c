/*
 * Raises the application's alert through one shared object that holds no state of its own. Both
 * public methods end in present, which builds a new message box for each call, hangs it from the
 * window containing vc and returns without waiting. The box carries clickAction with it and is
 * deleted on closing.
 */
#include "UI/Toolkit/KRAlert.h"

#include "UI/Toolkit/Assets.h"

#include <QMessageBox>
#include <QPushButton>

KRAlert &KRAlert::share()
{
    // Constructed on the first call; the private constructor keeps outside code from making a
    // second one.
    static KRAlert instance;
    return instance;
}

void KRAlert::showAlertWithMsg(const QString &msg, QWidget *vc)
{
    present(QStringLiteral("OrvaneIP"), msg, QString(), vc, {});
}

void KRAlert::showAlertWithTitle(const QString &title, const QString &msg, QWidget *vc,
                                 std::function<void()> clickAction)
{
    present(title, msg, QStringLiteral("头像"), vc, std::move(clickAction));
}

void KRAlert::present(const QString &title, const QString &msg, const QString &iconName,
                      QWidget *vc, std::function<void()> clickAction)
{
    QWidget *window = vc ? vc->window() : nullptr;
    // With no visible window the alert is skipped and clickAction is never called.
    if (!window || !window->isVisible())
        return;
    // A sheet: window-modal, frameless, hanging from the top edge of its window.
    auto *box = new QMessageBox(window); // owned by the window, deleted when closed
    box->setObjectName(QStringLiteral("KRAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlags(Qt::Sheet | Qt::FramelessWindowHint);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    if (!iconName.isEmpty())
        box->setIconPixmap(Assets::image(iconName, QSize(48, 48)));
    box->setText(title);
    box->setInformativeText(msg);
    QPushButton *ok = box->addButton(tr("确定"), QMessageBox::AcceptRole);
    box->setDefaultButton(ok);
    // The handler hangs on finished rather than on the button's click, so it follows the dialog's
    // end however the user dismissed it.
    QObject::connect(box, &QMessageBox::finished, box, [clickAction = std::move(clickAction)] {
        if (clickAction)
            clickAction();
    });
    box->adjustSize();
    const QRect frame = window->frameGeometry();
    // Centred on the frame and 30 below its top: a frame top at 50 puts the box at 80.
    box->move(frame.center().x() - box->width() / 2, frame.top() + 30);
    box->open();
}
