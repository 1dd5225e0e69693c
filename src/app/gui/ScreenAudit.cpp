/*
 * Walks the visible widgets of the given windows and appends a JSON line for each one that has
 * text or can be operated. The text is taken by widget type, measured against the room the widget
 * has, and written with both numbers, the tooltip and the accessible name. Measuring uses the
 * widgets' present size and font, so a screen must be laid out before it is recorded. Without an
 * open file, recording does nothing.
 */
#include "app/gui/ScreenAudit.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>

namespace {
// A line of text is as wide as its widest line; rich text is measured as laid out.
int textWidth(const QWidget *w, const QString &text, bool rich)
{
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(w->font());
        // The document's default margin would otherwise be counted as part of the words' width.
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        return qCeil(doc.idealWidth());
    }
    // Font metrics measure a string as a single run, so text with line breaks is split and its
    // longest line decides.
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, w->fontMetrics().horizontalAdvance(line));
    return widest;
}

// Strips the markup, so that the log holds the words a user reads rather than HTML tags.
QString plain(const QString &text, bool rich)
{
    if (!rich)
        return text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

// Whether the words fit: a label within its contents (wrapped labels in their height), a
// button's words beside its icon, a field's placeholder within the field.
bool fits(QWidget *w, const QString &text, int *needed, int *available)
{
    *needed = 0;
    *available = 0;
    if (auto *label = qobject_cast<QLabel *>(w)) {
        // Auto-format labels are judged by the same test Qt applies, so text is measured the way
        // it is drawn.
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        const QRect area = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                          -label->margin(), -label->margin());
        // A wrapped label can run out of height rather than width. One pixel of rounding is
        // allowed here and in the other cases: a label 40 high that needs 41 fits, one that needs
        // 42 does not.
        if (label->wordWrap()) {
            *needed = label->heightForWidth(label->width());
            *available = label->height();
            return *needed <= *available + 1;
        }
        *needed = textWidth(label, text, rich);
        *available = area.width() - qMax(0, label->indent());
        return *needed <= *available + 1;
    }
    // A check box or radio button needs its mark, the spacing and the words: its size hint.
    if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
        *needed = w->sizeHint().width();
        *available = w->width();
        return *needed <= *available + 1;
    }
    // Order matters: a push button is also an abstract button, so one with words must be caught
    // here, before the general button case below.
    auto *push = qobject_cast<QPushButton *>(w);
    const bool words = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
    // A glyph button (×) is drawn centred in whatever room it has; only words can be cut.
    if (push && words) {
        // The size hint counts the style's padding around the words and the icon.
        *needed = push->sizeHint().width();
        *available = push->width();
        return *needed <= *available + 1;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        // An icon 16 pixels wide adds 20 to the width the words need; a button without one adds
        // nothing.
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        *needed = textWidth(button, text, false) + icon;
        *available = button->contentsRect().width();
        return *needed <= *available + 1;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        *needed = edit->fontMetrics().horizontalAdvance(text);
        *available = edit->contentsRect().width() - 8;
        return *needed <= *available + 1;
    }
    // Other widget types are not measured and count as fitting, with both numbers left at 0.
    return true;
}

QString accessibleName(QWidget *w)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name) : QString();
}

bool interactive(QWidget *w)
{
    // Buttons count even when they take no keyboard focus, since they can still be clicked.
    return w->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton *>(w) != nullptr;
}
} // namespace

ScreenAudit::ScreenAudit(const QString &path)
{
    if (path.isEmpty())
        return;
    // A file that cannot be opened gives a warning and leaves the audit inactive; the program goes
    // on. Append mode keeps the entries of earlier runs.
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        qWarning("screen audit: cannot write %s", qPrintable(path));
}

void ScreenAudit::record(const QString &screen, const QList<QWidget *> &windows)
{
    if (!isActive())
        return;
    for (QWidget *window : windows) {
        if (!window || !window->isVisible())
            continue;
        recordWidget(screen, window);
        // The search goes down through all descendants, including dialogs parented to this window.
        // Those are windows of their own and are skipped here, so they are recorded when the
        // caller lists them.
        for (QWidget *w : window->findChildren<QWidget *>())
            if (w->isVisible() && w->window() == window)
                recordWidget(screen, w);
    }
    // Written out after each screen, so a later crash does not lose what was recorded.
    m_file.flush();
}

void ScreenAudit::recordWidget(const QString &screen, QWidget *w)
{
    QString text;
    bool rich = false;
    if (auto *label = qobject_cast<QLabel *>(w)) {
        rich = label->textFormat() == Qt::RichText ||
               (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        text = label->text();
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        text = button->text();
    } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        // A placeholder shows while the field is empty, so it counts just then; what was typed
        // into the field is not taken as its text.
        text = edit->text().isEmpty() ? edit->placeholderText() : QString();
    } else if (auto *box = qobject_cast<QComboBox *>(w)) {
        text = box->currentText();
    } else if (auto *area = qobject_cast<QPlainTextEdit *>(w)) {
        text = area->toPlainText().isEmpty() ? area->placeholderText() : QString();
    } else if (auto *header = qobject_cast<QHeaderView *>(w)) {
        QStringList titles;
        // Hidden columns are left out, and a header without a model yields no titles.
        for (int i = 0; header->model() && i < header->count(); ++i)
            if (!header->isSectionHidden(i))
                titles << header->model()
                              ->headerData(i, header->orientation(), Qt::DisplayRole)
                              .toString();
        text = titles.join(QLatin1Char('\n'));
    }
    const bool control = interactive(w);
    // Plain containers are skipped. A control without text is still recorded, because its
    // accessible name and tooltip are then what describes it.
    if (text.isEmpty() && !control)
        return;
    int needed = 0;
    int available = 0;
    // Empty text, headers and combo boxes are reported as fitting without being measured, so their
    // zero widths say nothing about the room they have.
    const bool fit = text.isEmpty() || qobject_cast<QHeaderView *>(w) ||
                     qobject_cast<QComboBox *>(w) || fits(w, text, &needed, &available);
    const QJsonObject entry{
        {QStringLiteral("screen"), screen},
        {QStringLiteral("window"), w->window()->objectName()},
        {QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className())},
        {QStringLiteral("object"), w->objectName()},
        {QStringLiteral("text"), plain(text, rich)},
        {QStringLiteral("fits"), fit},
        {QStringLiteral("needed"), needed},
        {QStringLiteral("available"), available},
        {QStringLiteral("tooltip"), w->toolTip()},
        {QStringLiteral("interactive"), control},
        {QStringLiteral("accessibleName"), accessibleName(w)},
    };
    // Compact JSON has no line breaks inside an entry, which keeps the file at one object a line.
    m_file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
}
