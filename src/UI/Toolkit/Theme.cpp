/*
 * Gives the application its look in layers: the Fusion style, a palette, a font and a style sheet.
 * The palette colours what no style rule names, and the sheet refines widget classes, object names
 * and role properties. Several hex colours in the sheet repeat the colour functions of the header,
 * for example #3b8cef is accentColor(), that is 59, 140, 239, so a change to one has to be made in
 * both places.
 */
#include "UI/Toolkit/Theme.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>

namespace {
// Selectors with # match a widget's objectName, and those with role= match its dynamic property,
// which should be set before the widget is first styled. Among rules of equal weight the later one
// wins, so order matters: :pressed follows :hover because a pressed button is usually hovered too.
// The primary and link rules weigh as much as the plain QPushButton:hover and come after it, so
// they need hover rules of their own.
const char kStyleSheet[] = R"(
FramelessWindow { background-color: #161a24; }
FramelessWindow#promptWindow { background-color: #252b3b; border: 1px solid #3b4457; }
QToolButton#windowCloseButton, QToolButton#windowMinimizeButton {
    color: #9aa3b5; background: transparent; border: none; border-radius: 11px; font-size: 13px;
}
QToolButton#windowCloseButton:hover { background: #e0475a; color: white; }
QToolButton#windowMinimizeButton:hover { background: rgba(255,255,255,0.14); color: white; }
QLabel { color: #e8ecf4; background: transparent; }
QLabel[role="muted"] { color: #797e87; }
QLabel[role="title"] { color: white; font-size: 20px; font-weight: bold; }
QLineEdit {
    background: transparent; border: none; border-bottom: 1px solid #333a4d;
    padding: 6px 2px; selection-background-color: #3b8cef;
}
QLineEdit:focus { border-bottom: 1px solid #3b8cef; }
QPushButton:focus, QToolButton:focus, QCheckBox:focus, QComboBox:focus,
QPlainTextEdit:focus, QTableView:focus { outline: none; border: 1px solid #6aa8f5; }
QPushButton {
    background: #252b3b; color: white; border: none; border-radius: 6px; padding: 8px 14px;
}
QPushButton:hover { background: #2e3548; }
QPushButton:pressed { background: #1f2432; }
QPushButton:disabled { color: #5d6577; }
QPushButton[role="primary"] { background: #3b8cef; font-size: 15px; }
QPushButton[role="primary"]:hover { background: #529bf2; }
QPushButton[role="primary"]:pressed { background: #2f77cf; }
QPushButton[role="link"] { background: transparent; color: #797e87; padding: 2px; }
QPushButton[role="link"]:hover { color: #c9d3e6; }
QCheckBox { color: #797e87; spacing: 6px; }
QCheckBox::indicator { width: 14px; height: 14px; border-radius: 3px; border: 1px solid #4a5266;
                       background: transparent; }
QCheckBox::indicator:checked { background: #3b8cef; border-color: #3b8cef; }
QMenu { background: #252b3b; color: #e8ecf4; border: 1px solid #333a4d; border-radius: 8px;
        padding: 6px; }
QMenu::item { padding: 7px 18px 7px 10px; border-radius: 5px; }
QMenu::item:selected { background: #3b8cef; color: white; }
QMenu::icon { padding-left: 8px; }
QMessageBox { background: #252b3b; border: 1px solid #3b4457; border-radius: 10px; }
QMessageBox QLabel { color: #e8ecf4; }
QMessageBox QLabel#qt_msgbox_label { font-size: 15px; font-weight: bold; color: white; }
QMessageBox QLabel#qt_msgbox_informativelabel { min-width: 230px; color: #c9d3e6; }
QMessageBox QPushButton { min-width: 72px; background: #3b8cef; }
QToolTip { background: #252b3b; color: white; border: 1px solid #333a4d; }
QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }
QScrollBar::handle:vertical { background: #3a4256; border-radius: 4px; min-height: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }
QScrollBar::handle:horizontal { background: #3a4256; border-radius: 4px; min-width: 24px; }
)";
} // namespace

void Theme::apply(QApplication &app)
{
    // Fusion draws its controls from the palette, where a native style may ignore parts of it. The
    // application takes ownership of the style object.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    p.setColor(QPalette::Window, windowColor());
    p.setColor(QPalette::WindowText, QColor(0xe8, 0xec, 0xf4));
    p.setColor(QPalette::Base, panelColor());
    p.setColor(QPalette::AlternateBase, cardColor());
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::PlaceholderText, mutedTextColor());
    p.setColor(QPalette::Button, cardColor());
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Highlight, accentColor());
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, cardColor());
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Link, accentColor());
    // Setting a role without a group sets it for all groups, so these two lines must stay after
    // the plain Text and ButtonText ones, which would otherwise turn disabled text white again.
    p.setColor(QPalette::Disabled, QPalette::Text, mutedTextColor());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, mutedTextColor());
    app.setPalette(p);

    // A CJK face first, so every Chinese text renders, then the usual sans faces.
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    // The families are tried in order, so a machine without the first face uses the next one it
    // has.
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    // Set in pixels like the font sizes in the style sheet, so both keep their proportion at any
    // DPI setting.
    font.setPixelSize(13);
    app.setFont(font);
    // Where a rule and the palette both speak, the rule wins; a property no rule sets, such as the
    // text colour of a QLineEdit, still comes from the palette.
    app.setStyleSheet(QString::fromUtf8(kStyleSheet));
}
