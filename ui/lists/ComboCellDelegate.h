#pragma once

#include <QAbstractItemView>
#include <QPointer>
#include <QStyledItemDelegate>

class QComboBox;

// The choice box of a list row, drawn: every cell of one column that holds
// choices (a QStringList under ChoicesRole) shows its text (the cell's
// display text) as a closed combo box, where a combo box widget filling the
// cell through a margin-free layout stood. The box is painted by the style
// through one hidden stand-in combo box (a child of the viewport, never
// shown), so the style sheets that reach the view reach the drawn boxes. The
// rows hold no widget.
//
// Choosing: a click in a drawn box opens a real combo box as that one cell's
// editor, with its list dropped down; the edit triggers of the view (F2,
// double click) open the editor too, without the list. The entry chosen in
// the editor is written to the cell's text at once (the view's model emits
// dataChanged); a choice made in the dropped-down list also closes the
// editor. Enter, Tab or leaving the editor close it, as for any cell editor.
//
// A cell without ChoicesRole is an ordinary cell of the view.
class ComboCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The entries a cell offers, in list order (a QStringList).
    static constexpr int ChoicesRole = Qt::UserRole + 41;

    // Becomes the delegate of `column` of `view` (a child of the view).
    ComboCellDelegate(QAbstractItemView* view, int column);

    int column() const { return comboColumn; }
    static bool isChoiceCell(const QModelIndex& index);
    // The box within a cell rectangle.
    QRect boxRect(const QRect& cell) const;
    // The box of a row in viewport coordinates, where the view draws it now.
    QRect boxRect(int row) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* polishedStamp() const;

    QPointer<QAbstractItemView> view;
    int comboColumn;
    QPointer<QComboBox> stamp;
};
