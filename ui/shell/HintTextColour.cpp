/*
 * Sets each edit field's hint text colour to its text colour at half alpha, and keeps it that way.
 * soften adds one watcher, a child of the form, to every line edit, combo box, plain text edit and
 * text edit present at that moment, and colours each at once. The filter applies the colour again
 * after each Polish and PaletteChange.
 */
#include "ui/shell/HintTextColour.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

HintTextColour::HintTextColour(QObject* parent) : QObject(parent) {}

void HintTextColour::soften(QWidget* form)
{
    if (!form)
        return;
    auto* watcher = new HintTextColour(form);
    // Only children that exist now are found; fields added later are not watched.
    const QList<QWidget*> fields = form->findChildren<QWidget*>();
    for (QWidget* field : fields) {
        if (qobject_cast<QLineEdit*>(field) || qobject_cast<QComboBox*>(field)
            || field->inherits("QPlainTextEdit") || field->inherits("QTextEdit")) {
            field->installEventFilter(watcher);
            apply(field);
        }
    }
}

void HintTextColour::apply(QWidget* field)
{
    QPalette palette = field->palette();
    bool changed = false;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QColor hint = palette.color(group, QPalette::Text);
        // Halves the alpha: 255 becomes 127.
        hint.setAlpha(hint.alpha() / 2);
        // setPalette sends a PaletteChange that comes back through this filter; skipping equal
        // colours ends that round instead of looping.
        if (palette.color(group, QPalette::PlaceholderText) != hint) {
            palette.setColor(group, QPalette::PlaceholderText, hint);
            changed = true;
        }
    }
    if (changed)
        field->setPalette(palette);
}

bool HintTextColour::eventFilter(QObject* watched, QEvent* event)
{
    // The style sheet sets the field's palette when it polishes the field
    // (first show, a style sheet change): the hint colour follows each time.
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::PaletteChange:
        if (auto* field = qobject_cast<QWidget*>(watched))
            apply(field);
        break;
    default:
        break;
    }
    // Never consumes an event.
    return QObject::eventFilter(watched, event);
}
