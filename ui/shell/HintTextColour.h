#pragma once

#include <QObject>

class QWidget;

// A form-wide style sheet colour (QWidget { color: ... }) also becomes the
// colour of the hint texts of empty fields, so an empty field looks filled
// in. After the style sheet has coloured a field, this draws its hint text in
// the field's text colour at half strength.
class HintTextColour : public QObject
{
public:
    // Watches every line edit, text edit and combo box under `form` (made by
    // its form at construction). The watcher is a child of `form`.
    static void soften(QWidget* form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit HintTextColour(QObject* parent);
    static void apply(QWidget* field);
};
