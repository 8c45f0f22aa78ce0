// SPDX-License-Identifier: MIT
#include "ChoiceGrid.h"

#include "ChoiceListModel.h"
#include "DrawAlignedText.h"
#include "FormLook.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

// Longer values are cut before drawing: a row shows a few hundred characters at most, and
// measuring a huge value for its ellipsis would stall every repaint.
constexpr qsizetype DrawnCharacters = 1024;

// Draws every row itself: the alternating or current-row background, then either a separator line
// or the value's text.
class TChoiceRowDelegate : public QStyledItemDelegate {
public:
    explicit TChoiceRowDelegate(TChoiceGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        const int row = index.row();
        // Odd rows get GridRowColor and even rows GridAltRowColor.
        QColor background = row % 2 ? FormLook::GridRowColor() : FormLook::GridAltRowColor();
        // The current-row color needs both a Highlighted callback and its consent for that row;
        // without one, the current row keeps its alternating color.
        if (row == m_grid->CurrentRow() && m_grid->Highlighted && m_grid->Highlighted(row))
            background = FormLook::GridCurrentRowColor();
        const QRect r = option.rect;
        // save/restore keeps the pen set here from leaking into the painting of other rows.
        painter->save();
        painter->fillRect(r, background);
        painter->setPen(Qt::black);
        if (index.data(TChoiceListModel::SeparatorRole).toBool()) {
            const int y = r.top() + r.height() / 2;
            painter->drawLine(r.left(), y, r.right(), y);
        } else {
            const TChoiceListModel *model = m_grid->ChoiceModel();
            // Only the first DrawnCharacters characters are decoded, so a huge value costs no more
            // than a short one to paint.
            const QString text = model->Values().Beginning(row, DrawnCharacters);
            const bool rtl = m_grid->RightToLeftText();
            // The text is inset 4 pixels on the left always, and 4 pixels on the right too in
            // right-to-left mode.
            const QRect textRect = r.adjusted(4, 0, rtl ? -4 : 0, 0);
            DrawAlignedText(*painter, textRect, rtl ? taRightJustify : taLeftJustify, true, false,
                            false, text, vtMiddle);
        }
        painter->restore();
    }

    // Every row has the same fixed size, which matches setUniformItemSizes and lets
    // VisibleRowCount divide by RowHeight.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
        return {TChoiceGrid::ColumnWidth, TChoiceGrid::RowHeight};
    }

private:
    TChoiceGrid *m_grid;
};

} // namespace

TChoiceGrid::TChoiceGrid(QWidget *parent) : QListView(parent) {
    setUniformItemSizes(true);
    // Per-item scrolling makes the scroll bar's value a row number, which TopRow and SetTopRow
    // depend on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    setItemDelegate(new TChoiceRowDelegate(this));
    setFrameShape(QFrame::StyledPanel);
    setAutoScroll(false);
}

void TChoiceGrid::SetChoiceModel(TChoiceListModel *model) {
    m_model = model;
    // The view is given the same model kept in m_model for range checks and drawing.
    setModel(model);
}

void TChoiceGrid::SetRightToLeftText(bool on) {
    m_rightToLeft = on;
    viewport()->update();
}

int TChoiceGrid::CurrentRow() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

// Rows outside the model, or a call before a model is set, are ignored.
void TChoiceGrid::SetCurrentRow(int row) {
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return;
    // m_settingRow stops currentChanged from emitting rowSelected for a move made from code.
    m_settingRow = true;
    selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
    m_settingRow = false;
}

int TChoiceGrid::TopRow() const {
    return verticalScrollBar()->value();
}

void TChoiceGrid::SetTopRow(int row) {
    verticalScrollBar()->setValue(row);
}

// Whole rows only: a 210-pixel viewport with 20-pixel rows gives 10.
int TChoiceGrid::VisibleRowCount() const {
    return viewport()->height() / RowHeight;
}

void TChoiceGrid::keyPressEvent(QKeyEvent *event) {
    // A KeyFilter that returns true takes the key; otherwise the list view handles it as usual.
    if (KeyFilter && KeyFilter(event)) {
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void TChoiceGrid::mouseReleaseEvent(QMouseEvent *event) {
    QListView::mouseReleaseEvent(event);
    // released is emitted only for the left button let go inside the viewport, after the view has
    // handled the release.
    if (event->button() == Qt::LeftButton &&
        viewport()->rect().contains(event->position().toPoint()))
        emit released();
}

void TChoiceGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
    QListView::currentChanged(current, previous);
    if (m_settingRow || !current.isValid())
        return;
    // The selection follows the current row, also when the keys moved it.
    if (!selectionModel()->isSelected(current))
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
    // Emitted for moves by the user, keys or mouse, but not for SetCurrentRow.
    emit rowSelected(current.row());
}
