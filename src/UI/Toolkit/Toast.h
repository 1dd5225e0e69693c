// Toasts and the activity overlay on any view: the notices every screen shows.
#pragma once

#include <QString>

class QWidget;

class Toast
{
public:
    // A message centred over view: stands 1 s, fades out over 1 s, then removes itself.
    static void makeToast(QWidget *view, const QString &message);
    static void makeCustomToast(QWidget *view, const QString &message);
    // Covers view with the activity overlay until hideToastActivity.
    static void makeToastActivity(QWidget *view);
    static void hideToastActivity(QWidget *view);
    // Shows the service's standard notices as toasts on the key window.
    static void installAsUserNoticePresenter();
};
