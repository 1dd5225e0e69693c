// Styling of controls in code, as the screens ask for it: corner radius and background colour
// of any view, coloured button titles, placeholder styling and caret colour of text fields.
#pragma once

#include <QColor>
#include <QString>

class QAbstractButton;
class QLineEdit;
class QWidget;

class ControlStyle
{
public:
    // Rounds the view's corners; its children are clipped to the curve.
    static void setCornerRadius(QWidget *view, int radius);
    static int cornerRadius(const QWidget *view);
    static void setBackgroundColor(QWidget *view, const QColor &color);
    // The colour set on the view, or transparent when none was.
    static QColor backgroundColor(const QWidget *view);
    // Only the title's colour changes; font and alignment stay.
    static void setTitleTextColor(QAbstractButton *button, const QColor &color);
    static QColor titleTextColor(const QAbstractButton *button);
    // The placeholder in the grey of the screens (121, 126, 135) and the 18-point font.
    static void setPlaceholder(QLineEdit *field, const QString &text);
    // The same at 13 points, for the complaint form.
    static void setComplaintPlaceholder(QLineEdit *field, const QString &text);
    // Qt draws the caret in the field's text colour, so the entered text takes it too.
    static void setCaretColor(QLineEdit *field, const QColor &color);

    static QColor placeholderColor() { return QColor(121, 126, 135); }
};
