#pragma once
// The input list as a model: one row per entry (a file to encode), in the order added,
// with what the file is, its length and what the last run did with it. A view shows it;
// the batch run marks each entry's state by the entry's id, which, unlike its row, stays
// the same while entries before it are removed.
#include "entrytexts.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <vector>

namespace entrylist {

// An entry's identity: given when it is appended, never given again by the same list,
// never a row number. 0 is no entry.
using EntryId = uint64_t;

// What a run did with an entry.
enum class State : uint8_t {
    None,        // no run has reached it since it was listed (or since the last clear)
    Waiting,     // a run started that will encode it
    Encoding,    // being encoded; with its percentage
    Done,        // its MP3 was written; with the MP3's size
    Skipped,     // not encoded, and why (the output exists, the user said No)
    Failed,      // not encoded or not finished, with the reason the error box gives
    NotReached,  // the run was aborted before it
};

// A state with what it tells. Made by the named constructors.
struct EntryState {
    State What = State::None;
    int Percent = 0;       // Encoding: 0 to 100
    int64_t Bytes = 0;     // Done: the MP3's size
    QString Reason;        // Skipped, Failed: why, in the words shown to the user

    static EntryState Waiting() { return {State::Waiting, 0, 0, {}}; }
    static EntryState Encoding(int percent) { return {State::Encoding, percent, 0, {}}; }
    static EntryState Done(int64_t mp3Bytes) { return {State::Done, 100, mp3Bytes, {}}; }
    static EntryState Skipped(const QString &why) { return {State::Skipped, 0, 0, why}; }
    static EntryState Failed(const QString &reason) { return {State::Failed, 0, 0, reason}; }
    static EntryState NotReached() { return {State::NotReached, 0, 0, {}}; }
};

// The state column's text: "", "Waiting", "Encoding 42 %", "Done, 4.1 MB",
// "Skipped: <why>", "Failed: <reason>", "Not reached". A reason's line breaks (carriage
// returns, as boxes take them) become blanks.
QString StateText(const EntryState &state);

class EntryListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, KindColumn, LengthColumn, StateColumn, ColumnCount };
    // Besides the display texts (and the tooltip: the path, or the kind's or the state's
    // whole text in their columns), every column answers these roles for its row.
    enum Role {
        PathRole = Qt::UserRole + 1,  // the full path (QString)
        FolderRole,                   // the folder it was added from, or empty (QString)
        IdRole,                       // its EntryId (quint64)
        StateRole,                    // its State (int)
    };
    // How often state changes are shown, at most: the progress window's refresh pace.
    static constexpr int StateRefreshMs = 66;

    explicit EntryListModel(QObject *parent = nullptr);

    // --- the entries ---
    // Appends a file with the folder it was added from (absolute, without a trailing "/";
    // empty for a file added on its own) and what its check read of it; answers its id.
    // Listing a file clears the states of every entry (the list changed).
    EntryId Append(const QString &path, const QString &folder, const EntryFacts &facts = {});
    // Removes the entry of `row` (nothing when there is none); clears every state.
    void RemoveRow(int row);
    // Removes the entries of `ids` that are listed, in one pass however many there are;
    // clears every state when any went.
    void RemoveIds(const std::vector<EntryId> &ids);
    // Removes every entry.
    void Clear();
    int Count() const { return int(entries_.size()); }
    QString PathAt(int row) const;
    QString FolderAt(int row) const;
    EntryFacts FactsAt(int row) const;
    EntryId IdAt(int row) const;
    // The row of the entry `id`; -1 when it is not listed.
    int RowOf(EntryId id) const;

    // --- the states, which the batch run sets; window thread only ---
    // Sets the state of entry `id`; false when it is not listed. The row shows it at the
    // next refresh (StateRefreshMs), together with every other change since the last
    // one: never one repaint per call.
    bool SetState(EntryId id, const EntryState &state);
    EntryState StateOf(EntryId id) const;
    EntryState StateAt(int row) const;
    // Every entry back to State::None (a new run starts, or the list changed).
    void ClearStates();
    // Shows the pending state changes now (one dataChanged over the rows that changed).
    void FlushStates();
    // Whether state changes wait to be shown.
    bool StatesPending() const { return dirtyFirst_ >= 0; }

    // --- QAbstractItemModel ---
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The text a screen reader gives for a row: "<name>, <kind>, <length>, <state>",
    // without the parts that are empty.
    QString RowText(int row) const;

private:
    struct Entry {
        EntryId Id;
        QString Path;
        QString Folder;
        QString Kind;  // shared with every entry of the same kind
        int64_t Frames;
        int SampleRate;
        EntryState State;
    };

    QString nameOf(const Entry &entry) const;
    QString cellText(const Entry &entry, int column) const;
    void markDirty(int row);

    // In the order of their ids: ids grow as entries are appended and removing keeps
    // the order, so that an id's row is found by a binary search.
    std::vector<Entry> entries_;
    QHash<QString, QString> kinds_;  // each kind text once, shared by its entries
    EntryId nextId_ = 1;
    int statesSet_ = 0;  // entries whose state is not None
    int dirtyFirst_ = -1;
    int dirtyLast_ = -1;
    QTimer refresh_;
};

}  // namespace entrylist
