// SPDX-License-Identifier: MIT
#include "CostCenterGrid.h"

#include "CostCenterModel.h"
#include "DrawAlignedText.h"
#include "Log.h"

#include <QAbstractItemView>
#include <QPainter>

// Builds the text of each shortcuts-pane row, holds those rows in a flat list model, and paints
// the rows of the dialog's data grid and of its shortcuts pane with one delegate type. The dialog
// turns each stored shortcut into a line with ShortcutPaneText and hands the whole list to
// TShortcutPaneModel::SetTexts. The delegate keeps only a reference to the TGridColors it is
// given, so that object must outlive every delegate made from it. Its right-to-left flag is set
// once after construction and decides which edge the text is inset from.
QString ShortcutPaneText(int row, const QByteArray &id, const QString &name, bool rightToLeft) {
    bool isNumber = false;
    const int value = id.trimmed().toInt(&isNumber);
    // An ID that is not a number counts as 11, so only numeric IDs below 10 get a key mark: " 3"
    // trims to 3 and is marked, "A7" is not.
    const bool marked = (isNumber ? value : 11) < 10;
    // Rows count from 0 and keys from 1: row 0 shows F1, row 9 shows F10.
    const QString key = QStringLiteral("F%1").arg(row + 1);
    const QString blanks(8, QLatin1Char(' '));
    if (rightToLeft)
        return marked ? name + QStringLiteral("  ") + key : name + blanks;
    return marked ? key + QStringLiteral("  ") + name : blanks + name;
}

// ---- Painting --------------------------------------------------------------------------------

TCostCenterGridDelegate::TCostCenterGridDelegate(const TGridColors &colors, QObject *parent)
    : QStyledItemDelegate(parent), m_colors(colors) {}

void TCostCenterGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const {
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // The current row is matched by row number alone, so every cell of that row takes the selected
    // colour.
    const bool current = view && view->currentIndex().row() == index.row();
    const bool focused = view && view->hasFocus();
    // Row 0 counts as even, so the first row paints in Even and rows 1, 3, 5 paint in Odd.
    QColor background = index.row() % 2 == 1 ? m_colors.Odd : m_colors.Even;
    if (current && focused)
        background = m_colors.Selected;
    // The background is filled before the range check below, so a row past the model's end still
    // gets its colour but no text.
    painter->fillRect(option.rect, background);

    const auto *grid = qobject_cast<const TCostCenterModel *>(index.model());
    const bool search = grid && grid->Mode() == TCostCenterModel::cmSearch;
    if (index.row() >= index.model()->rowCount()) {
        if (search)
            LogError("OnDrawCell- RowCount: %D ARow: %D NameList.Count: %D DescrList.Count: %D",
                     grid->rowCount(), index.row(), grid->rowCount(), grid->rowCount());
        return;
    }
    const QString text = index.data().toString();
    // Saving and restoring the painter keeps this cell's font and pen from carrying over to the
    // next cell painted.
    painter->save();
    painter->setFont(option.font);
    painter->setPen(Qt::black);
    // The last column reaches past the grid's edge, which is its left edge when the grid reads
    // right to left: the inset counts from what can be seen. Right to left every text starts at
    // its cell's right edge, beside the code of its own level in a history row.
    const QRect cell = view ? option.rect & view->viewport()->rect() : option.rect;
    const QRect inner = m_rightToLeft ? cell.adjusted(0, 0, -4, 0) : cell.adjusted(4, 0, 0, 0);
    DrawAlignedText(*painter, inner, m_rightToLeft ? taRightJustify : taLeftJustify, true, false,
                    false, text, vtMiddle);
    painter->restore();
}

// ---- The shortcuts pane's model --------------------------------------------------------------

void TShortcutPaneModel::SetTexts(const QStringList &texts) {
    // A reset makes the view drop its current index and read every row again, whatever the old and
    // new lengths.
    beginResetModel();
    m_texts = texts;
    endResetModel();
}

int TShortcutPaneModel::rowCount(const QModelIndex &parent) const {
    // Only the invisible root has children, so the list is flat.
    return parent.isValid() ? 0 : int(m_texts.size());
}

QVariant TShortcutPaneModel::data(const QModelIndex &index, int role) const {
    // Display and accessible text return the same string; decoration, tool tips and every other
    // role get an empty value.
    if (!index.isValid() || index.row() >= m_texts.size() ||
        (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    return m_texts[index.row()];
}
