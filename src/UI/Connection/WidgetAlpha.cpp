#include "UI/Connection/WidgetAlpha.h"

#include <QGraphicsOpacityEffect>
#include <QVariant>
#include <QWidget>

namespace {
constexpr const char *AlphaProperty = "krAlpha";
}

void WidgetAlpha::set(QWidget *view, double alpha)
{
    if (!view)
        return;
    alpha = qBound(0.0, alpha, 1.0);
    view->setProperty(AlphaProperty, alpha);
    // An invisible view lets clicks through, as a transparent view does not take them.
    view->setAttribute(Qt::WA_TransparentForMouseEvents, alpha <= 0.0);
    if (alpha >= 1.0) {
        view->setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect); // the view owns the effect
    }
    effect->setOpacity(alpha);
}

double WidgetAlpha::of(const QWidget *view)
{
    if (!view)
        return 0.0;
    const QVariant alpha = view->property(AlphaProperty);
    return alpha.isValid() ? alpha.toDouble() : 1.0;
}
