#pragma once
// The main window's input list: a view of the entry list model. Narrow (the window at
// its first size) it is the plain list box of old, one full path per row elided at the
// left, no header; wide it shows the columns name, kind, length and state under a
// header. Rows are of one height and painted from the model alone, so that tens of
// thousands of entries scroll smoothly and cost no widget each; a table view keeps no
// record per row (a tree view lays every row out again whenever rows are added).
#include <QTableView>

namespace entrylist {
class EntryListModel;
}

class FileListView : public QTableView {
    Q_OBJECT
public:
    // The narrowest list that shows its columns; narrower, it shows the paths alone.
    static constexpr int WideFromWidth = 320;
    static constexpr int RowHeight = 16;

    explicit FileListView(entrylist::EntryListModel *entries, QWidget *parent = nullptr);

    entrylist::EntryListModel *entries() const { return entries_; }
    bool isWide() const { return wide_; }

    // The row of the current entry, -1 for none.
    int currentRow() const;
    // Makes `row` the current and only selected entry; -1 (or a row not listed) selects none.
    void setCurrentRow(int row);
    // The current entry's row when it is selected, else -1.
    int selectedRow() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setWide(bool wide);

    entrylist::EntryListModel *entries_;
    bool wide_ = false;
};
