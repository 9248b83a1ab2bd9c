/*
 * Shows the entry list model as a table that switches between two layouts by its own width. Each
 * resize goes through setWide, which hides or shows the header and the columns after the name,
 * while the delegate reads isWide at painting time to choose between the model's name and its full
 * path. The layout flag is thus shared by view and delegate, and the model is never told of it.
 * The row methods translate between Qt's current index and selection and plain row numbers, with
 * -1 for none.
 */
#include "filelistview.h"

#include "entrylist.h"
#include "look.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QStyledItemDelegate>

using entrylist::EntryListModel;

namespace {

// Rows of one height. Narrow, the name cell shows the full path, elided at the left so
// that the file name stays in sight, as the list always showed it.
class EntryDelegate : public QStyledItemDelegate {
public:
    explicit EntryDelegate(FileListView *view)
        : QStyledItemDelegate(view), view_(view)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(FileListView::RowHeight);
        return size;
    }

protected:
    // The base class fills in the model's display text first; replacing it before that call would
    // be lost. Only the name cell of the narrow layout is changed, and the view's elide mode then
    // shortens the path.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!view_->isWide() && index.column() == EntryListModel::NameColumn)
            option->text = index.data(EntryListModel::PathRole).toString();
    }

private:
    // Not owned: the view is this delegate's parent and deletes it.
    FileListView *view_;
};

}  // namespace

FileListView::FileListView(EntryListModel *entries, QWidget *parent)
    : QTableView(parent), entries_(entries)
{
    setModel(entries);
    // The view does not take ownership of a delegate set on it; the parent given here does.
    setItemDelegate(new EntryDelegate(this));
    // Rows of one height, no row header, no grid, one line each; Tab leaves the list, as
    // it left the list box.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(RowHeight);
    verticalHeader()->setDefaultSectionSize(RowHeight);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    // Rows stay in the model's order, so a row number of the view is also the entry's row in the
    // model.
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setFrameShape(QFrame::NoFrame);
    setFont(platform::classicFont(13));
    setStyleSheet(QStringLiteral(
        "QTableView { background: rgb(22,22,22); color: white; border: none; }"
        "QTableView::item { height: 16px; padding: 0px; }"
        "QTableView::item:selected { background: rgb(0,0,128); color: white; }"
        "QHeaderView::section { background: rgb(128,0,0); color: white; padding: 0px 3px;"
        " border: none; border-right: 1px solid rgb(64,0,0); border-bottom: 1px solid rgb(64,0,0); }"));

    QHeaderView *head = horizontalHeader();
    head->setFont(platform::classicFont(11));
    head->setStretchLastSection(false);
    head->setSectionsMovable(false);
    head->setHighlightSections(false);
    head->setMinimumSectionSize(24);
    // Measured after setFont, so that the widths fit the font the rows are drawn in. Each sample
    // text stands for a long value of its column, with some pixels added as margin.
    const QFontMetrics metrics(font());
    head->resizeSection(EntryListModel::KindColumn, metrics.horizontalAdvance(QStringLiteral("WAVE 24-bit 44.1 kHz stereo")) + 12);
    head->resizeSection(EntryListModel::LengthColumn, metrics.horizontalAdvance(QStringLiteral("10:00:00")) + 10);
    head->resizeSection(EntryListModel::StateColumn, metrics.horizontalAdvance(QStringLiteral("Encoding 100 %")) + 30);
    // The flag starts as false, so setWide(false) alone would return at once and leave the header
    // and all columns showing. Going through wide first makes the narrow settings really apply.
    setWide(true);
    setWide(false);
}

void FileListView::setWide(bool wide)
{
    if (wide == wide_)
        return;
    // Set before the changes below: if one of them resizes the viewport, the nested resizeEvent
    // finds the flag already right and setWide returns at once.
    wide_ = wide;
    QHeaderView *head = horizontalHeader();
    head->setVisible(wide);
    // Relies on the name being the first column of the enum; it stays visible in both layouts.
    for (int column = EntryListModel::KindColumn; column < EntryListModel::ColumnCount; ++column)
        setColumnHidden(column, !wide);
    if (wide) {
        head->setSectionResizeMode(EntryListModel::NameColumn, QHeaderView::Stretch);
        // The name and the state share what the kind and the length leave.
        head->setSectionResizeMode(EntryListModel::KindColumn, QHeaderView::Interactive);
        head->setSectionResizeMode(EntryListModel::LengthColumn, QHeaderView::Interactive);
        head->setSectionResizeMode(EntryListModel::StateColumn, QHeaderView::Stretch);
        setTextElideMode(Qt::ElideRight);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        // Each path as wide as the list: no horizontal scroll bar, as the list box had none.
        head->setSectionResizeMode(EntryListModel::NameColumn, QHeaderView::Stretch);
        setTextElideMode(Qt::ElideLeft);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // The name cell's text depends on the flag, and the model signals no change for it, so the
    // visible rows have to be painted anew.
    viewport()->update();
}

void FileListView::resizeEvent(QResizeEvent *event)
{
    // The layout is switched before the base class handles the resize, so that it works with the
    // columns now shown.
    setWide(event->size().width() >= WideFromWidth);
    QTableView::resizeEvent(event);
}

int FileListView::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void FileListView::setCurrentRow(int row)
{
    // Clearing the current index leaves the selection as it is, so both are cleared. An empty list
    // always ends here, since no row is below a count of 0.
    if (row < 0 || row >= entries_->Count()) {
        selectionModel()->clearCurrentIndex();
        selectionModel()->clearSelection();
        return;
    }
    setCurrentIndex(entries_->index(row, EntryListModel::NameColumn));
}

int FileListView::selectedRow() const
{
    const int row = currentRow();
    // Current and selected are separate in Qt: a Ctrl+click can deselect the row that stays
    // current, and then this gives -1 while currentRow still gives the row.
    return row >= 0 && selectionModel()->isRowSelected(row, QModelIndex()) ? row : -1;
}
