/*
 * Styles widgets through style sheets, masks and palettes. Radius, background and title colour are
 * kept as dynamic properties on the widget itself; each setter stores its value and then calls
 * restyle, which rebuilds the whole sheet from all three, so the setters can be called in any
 * order without undoing one another. Views that are not buttons also get a mask for their corners.
 * Text fields take a separate path, through their palette and font.
 */
#include "UI/Toolkit/ControlStyle.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLineEdit>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace {
// Setters, getters and restyle share these keys; an unset property reads as an invalid QVariant,
// which is how "never styled" is told from a real value.
const char kRadius[] = "kr_cornerRadius";
const char kBackground[] = "kr_backgroundColor";
const char kTitleColor[] = "kr_titleTextColor";

QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

// Keeps a container's children inside its rounded corners as it resizes.
class CornerClipper : public QObject
{
public:
    // The view is both parent and watched object, so the filter goes when the view does.
    explicit CornerClipper(QWidget *view) : QObject(view) { view->installEventFilter(this); }
    static void apply(QWidget *view)
    {
        const int radius = view->property(kRadius).toInt();
        // A missing property reads as 0, so an unset radius and a radius of 0 both remove the
        // mask.
        if (radius <= 0) {
            view->clearMask();
            return;
        }
        QPainterPath path;
        path.addRoundedRect(QRectF(view->rect()), radius, radius);
        view->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            apply(static_cast<QWidget *>(watched));
        // The event is only observed; returning true would keep the resize from the view itself.
        return false;
    }
};

// One style sheet per view, aimed at that view alone, rebuilt from its styling properties.
void restyle(QWidget *view)
{
    // The sheet selects by object name, which keeps the rules off the children. An unnamed view is
    // named after its address in hex, so one at 0x1f40 becomes kr_1f40. Renaming a view later
    // leaves its rules without a match until the next restyle.
    if (view->objectName().isEmpty())
        view->setObjectName(QStringLiteral("kr_%1").arg(quintptr(view), 0, 16));
    const QString id = QLatin1Char('#') + view->objectName();
    QString rules;
    const QVariant radius = view->property(kRadius);
    const QVariant background = view->property(kBackground);
    const QVariant title = view->property(kTitleColor);
    if (radius.isValid())
        rules += QStringLiteral("border-radius:%1px;").arg(radius.toInt());
    if (background.isValid())
        rules += QStringLiteral("background-color:%1;border:none;")
                     .arg(rgba(background.value<QColor>()));
    if (title.isValid())
        rules += QStringLiteral("color:%1;").arg(rgba(title.value<QColor>()));
    QString sheet = QStringLiteral("%1{%2}").arg(id, rules);
    if (background.isValid() && qobject_cast<QAbstractButton *>(view)) {
        // A translucent background hovers as white with 25 more alpha, capped at 255: alpha 100
        // gives 125, alpha 240 gives 255. An opaque one is made 15% brighter instead.
        QColor hover = background.value<QColor>();
        hover = hover.alpha() < 255 ? QColor(255, 255, 255, qMin(255, hover.alpha() + 25))
                                    : hover.lighter(115);
        sheet += QStringLiteral("%1:hover{background-color:%2;}").arg(id, rgba(hover));
        // Must follow the hover rule: a pressed button is usually hovered too, and of two equally
        // specific rules the later one wins.
        sheet += QStringLiteral("%1:pressed{background-color:%2;}")
                     .arg(id, rgba(background.value<QColor>().darker(115)));
    }
    // Without this attribute a plain QWidget subclass does not paint its style sheet background.
    view->setAttribute(Qt::WA_StyledBackground);
    // Replaces any sheet set directly on this view, so other rules for it have to come from an
    // ancestor or the application.
    view->setStyleSheet(sheet);
}
} // namespace

void ControlStyle::setCornerRadius(QWidget *view, int radius)
{
    if (!view)
        return;
    view->setProperty(kRadius, radius);
    restyle(view);
    // Buttons draw their own rounded background; containers clip their children.
    if (!qobject_cast<QAbstractButton *>(view)) {
        if (!view->findChild<CornerClipper *>(QString(), Qt::FindDirectChildrenOnly))
            new CornerClipper(view); // owned by view
        // Applied at once, because the view may not be resized for a long time.
        CornerClipper::apply(view);
    }
}

int ControlStyle::cornerRadius(const QWidget *view)
{
    return view ? view->property(kRadius).toInt() : 0;
}

void ControlStyle::setBackgroundColor(QWidget *view, const QColor &color)
{
    if (!view)
        return;
    view->setProperty(kBackground, color);
    restyle(view);
}

QColor ControlStyle::backgroundColor(const QWidget *view)
{
    const QVariant v = view ? view->property(kBackground) : QVariant();
    return v.isValid() ? v.value<QColor>() : QColor(Qt::transparent);
}

void ControlStyle::setTitleTextColor(QAbstractButton *button, const QColor &color)
{
    if (!button)
        return;
    button->setProperty(kTitleColor, color);
    restyle(button);
}

QColor ControlStyle::titleTextColor(const QAbstractButton *button)
{
    const QVariant v = button ? button->property(kTitleColor) : QVariant();
    // Gives an invalid colour when none was set, unlike backgroundColor, which gives transparent.
    return v.isValid() ? v.value<QColor>() : QColor();
}

namespace {
void placeholder(QLineEdit *field, const QString &text, int pixelSize)
{
    if (!field)
        return;
    field->setPlaceholderText(text);
    // Editing a copy of the current palette keeps its other roles, such as the text colour from
    // setCaretColor.
    QPalette palette = field->palette();
    palette.setColor(QPalette::PlaceholderText, ControlStyle::placeholderColor());
    field->setPalette(palette);
    QFont f = field->font();
    // The field has one font, so this pixel size applies to the typed text as well as the
    // placeholder.
    f.setPixelSize(pixelSize);
    field->setFont(f);
}
} // namespace

void ControlStyle::setPlaceholder(QLineEdit *field, const QString &text)
{
    placeholder(field, text, 18);
}

void ControlStyle::setComplaintPlaceholder(QLineEdit *field, const QString &text)
{
    placeholder(field, text, 13);
}

void ControlStyle::setCaretColor(QLineEdit *field, const QColor &color)
{
    if (!field)
        return;
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, color);
    field->setPalette(palette);
}
