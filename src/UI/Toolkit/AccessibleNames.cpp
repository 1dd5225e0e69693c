/*
 * Fills in accessible names and descriptions through an application-wide event filter at the
 * moment a widget is shown. The name is derived from the widget's placeholder, tooltip or label,
 * and is written only where none is set. Announcements take a separate path: they overwrite the
 * name and send the events themselves. Installing does nothing until the application object
 * exists.
 */
#include "UI/Toolkit/AccessibleNames.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>

namespace {
// Searches the labels of the whole window, since a buddy label need not share the field's parent.
bool hasBuddy(const QWidget *widget)
{
    const QWidget *window = widget->window();
    for (const QLabel *label : window->findChildren<QLabel *>())
        if (label->buddy() == widget)
            return true;
    return false;
}

// An empty result means the widget is left as it is, for instance a field that a buddy label
// already names.
QString shownName(QWidget *widget)
{
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return hasBuddy(edit) ? QString() : edit->placeholderText();
    if (auto *area = qobject_cast<QPlainTextEdit *>(widget))
        return area->placeholderText();
    if (auto *box = qobject_cast<QComboBox *>(widget)) {
        if (!box->placeholderText().isEmpty())
            return box->placeholderText();
        return box->count() > 0 ? box->itemText(0) : QString();
    }
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        const QString text = button->text();
        // A glyph (✕, –, …) is no word to read out: its tooltip says what it does.
        const bool wordless =
            std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
        // Empty text also counts as wordless, because none_of is true for an empty range, so
        // icon-only buttons take this path.
        if (wordless)
            return button->toolTip();
        // Spaces that set the words apart from an icon are not part of the name.
        return text != text.trimmed() ? text.trimmed() : QString();
    }
    return {};
}
} // namespace

void AccessibleNames::install()
{
    static AccessibleNames *filter = nullptr;
    // Guards against a second filter; the first one is owned by the application.
    if (filter || !qApp)
        return;
    filter = new AccessibleNames(qApp);
    qApp->installEventFilter(filter);
}

void AccessibleNames::announce(QWidget *widget, const QString &text)
{
    if (!widget)
        return;
    widget->setAccessibleName(text);
    QAccessibleEvent named(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent alert(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

bool AccessibleNames::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->accessibleName().isEmpty()) {
            const QString name = shownName(widget);
            if (!name.isEmpty())
                widget->setAccessibleName(name);
        }
        if (widget->accessibleDescription().isEmpty() && !widget->toolTip().isEmpty())
            widget->setAccessibleDescription(widget->toolTip());
    }
    // Passes the event on, so the widget still receives it.
    return QObject::eventFilter(watched, event);
}
