#include "UI/Toolkit/Toast.h"

#include "Platform/UserNotice.h"
#include "UI/Toolkit/KRViewController.h"
#include "UI/Toolkit/KRWindow.h"
#include "UI/Toolkit/ActivityView.h"
#include "UI/Toolkit/ToastView.h"

#include <QDebug>

namespace {
const char kActivityKey[] = "TSToastActivityViewKey";
} // namespace

void Toast::makeToast(QWidget *view, const QString &message)
{
    if (!view)
        return;
    new ToastView(message, view); // owned by view; deletes itself after the fade
}

void Toast::makeCustomToast(QWidget *view, const QString &message)
{
    makeToast(view, message);
}

void Toast::makeToastActivity(QWidget *view)
{
    if (!view)
        return;
    auto *activity = new ActivityView(view); // owned by view until it fades out
    activity->setObjectName(QLatin1String(kActivityKey));
}

void Toast::hideToastActivity(QWidget *view)
{
    if (!view)
        return;
    const auto overlays =
        view->findChildren<ActivityView *>(QLatin1String(kActivityKey), Qt::FindDirectChildrenOnly);
    for (ActivityView *activity : overlays)
        activity->fadeOut();
}

void Toast::installAsUserNoticePresenter()
{
    UserNotice::setPresenter([](const QString &text) {
        QWidget *window = KRWindow::keyWindow();
        if (!window) {
            qInfo().noquote() << text;
            return;
        }
        auto *krWindow = qobject_cast<KRWindow *>(window);
        QWidget *content = krWindow && krWindow->contentViewController()
                               ? static_cast<QWidget *>(krWindow->contentViewController())
                               : window;
        makeToast(content, text);
    });
}
