/*
 * Keeps the input list as a flat table for Qt's views, each entry with a lasting id, its path, its
 * facts and its state in a run. Ids are given out in rising order and removals keep that order,
 * which lets RowOf find an entry by binary search. A new state is stored at once but announced
 * later: markDirty widens one range of changed rows, and FlushStates, run by the timer or called
 * directly, reports the range in a single signal. Adding or removing entries first clears the
 * states of all of them.
 */
#include "entrylist.h"

#include <algorithm>

namespace entrylist {

QString StateText(const EntryState &state)
{
    QString reason = state.Reason;
    // The pair goes first, so that it becomes one space and not two.
    reason.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    reason.replace(QLatin1Char('\r'), QLatin1Char(' '));
    reason.replace(QLatin1Char('\n'), QLatin1Char(' '));
    reason = reason.trimmed();
    switch (state.What) {
    case State::None:
        break;
    case State::Waiting:
        return QStringLiteral("Waiting");
    case State::Encoding:
        // A percent of 104 shows as 100, and -3 as 0.
        return QStringLiteral("Encoding %1 %").arg(std::clamp(state.Percent, 0, 100));
    case State::Done:
        return QStringLiteral("Done, ") + SizeText(state.Bytes);
    case State::Skipped:
        return reason.isEmpty() ? QStringLiteral("Skipped") : QStringLiteral("Skipped: ") + reason;
    case State::Failed:
        return reason.isEmpty() ? QStringLiteral("Failed") : QStringLiteral("Failed: ") + reason;
    case State::NotReached:
        return QStringLiteral("Not reached");
    }
    // State::None gives an empty text, which RowText then leaves out.
    return QString();
}

EntryListModel::EntryListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    refresh_.setSingleShot(true);
    refresh_.setInterval(StateRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &EntryListModel::FlushStates);
}

EntryId EntryListModel::Append(const QString &path, const QString &folder, const EntryFacts &facts)
{
    ClearStates();
    QString kind;
    // Entries of the same kind share one string: the first copy is kept in kinds_ and later
    // entries take that one, so a long list does not hold the same text once per entry.
    if (!facts.Kind.isEmpty()) {
        auto known = kinds_.constFind(facts.Kind);
        kind = known != kinds_.constEnd() ? *known : *kinds_.insert(facts.Kind, facts.Kind);
    }
    const int row = Count();
    beginInsertRows(QModelIndex(), row, row);
    entries_.push_back(Entry{nextId_, path, folder, kind, facts.Frames, facts.SampleRate, EntryState()});
    endInsertRows();
    // The entry was stored with this id; the counter moves on afterwards. Appending at the end
    // with a rising id is what keeps entries_ sorted for RowOf.
    return nextId_++;
}

void EntryListModel::RemoveRow(int row)
{
    if (row < 0 || row >= Count())
        return;
    ClearStates();
    beginRemoveRows(QModelIndex(), row, row);
    entries_.erase(entries_.begin() + row);
    endRemoveRows();
}

void EntryListModel::RemoveIds(const std::vector<EntryId> &ids)
{
    std::vector<int> rows;
    rows.reserve(ids.size());
    for (EntryId id : ids)
        if (const int row = RowOf(id); row >= 0)
            rows.push_back(row);
    // When none of the ids is listed, the states are left as they are.
    if (rows.empty())
        return;
    // Sorting brings neighbouring rows together for the runs below, and an id given twice counts
    // once; a repeated row would otherwise start a run of its own and remove a second entry.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    ClearStates();
    // Runs of neighbouring rows, removed from the last one up so that the rows of those
    // before stay as they were counted. Many scattered runs make one reset instead: each
    // removal moves every entry after it.
    std::vector<std::pair<int, int>> runs;
    // Rows 2, 3, 4 and 7 make the runs (2, 4) and (7, 7); row 7 is removed first, then 2 to 4.
    // Both ends of a run are inclusive.
    for (int row : rows) {
        if (!runs.empty() && runs.back().second + 1 == row)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    if (runs.size() > 64) {
        beginResetModel();
        std::vector<bool> gone(entries_.size(), false);
        for (int row : rows)
            gone[size_t(row)] = true;
        // The entries that stay move forward in their old order, so the ids remain sorted.
        size_t kept = 0;
        for (size_t i = 0; i < entries_.size(); ++i)
            if (!gone[i])
                entries_[kept++] = std::move(entries_[i]);
        entries_.resize(kept);
        // The reset makes the views read everything again, so no pending range is needed. A timer
        // still running then finds nothing to report.
        dirtyFirst_ = dirtyLast_ = -1;
        endResetModel();
        return;
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        beginRemoveRows(QModelIndex(), run->first, run->second);
        // The end of a run is inclusive while erase takes the position past the last one, hence
        // the + 1.
        entries_.erase(entries_.begin() + run->first, entries_.begin() + run->second + 1);
        endRemoveRows();
    }
}

// nextId_ is not set back, so an id remembered from before the clearing cannot match an entry
// added later.
void EntryListModel::Clear()
{
    beginResetModel();
    entries_.clear();
    kinds_.clear();
    statesSet_ = 0;
    dirtyFirst_ = dirtyLast_ = -1;
    refresh_.stop();
    endResetModel();
}

QString EntryListModel::PathAt(int row) const
{
    return row >= 0 && row < Count() ? entries_[size_t(row)].Path : QString();
}

QString EntryListModel::FolderAt(int row) const
{
    return row >= 0 && row < Count() ? entries_[size_t(row)].Folder : QString();
}

EntryFacts EntryListModel::FactsAt(int row) const
{
    if (row < 0 || row >= Count())
        return {};
    const Entry &e = entries_[size_t(row)];
    return EntryFacts{e.Kind, e.Frames, e.SampleRate};
}

EntryId EntryListModel::IdAt(int row) const
{
    return row >= 0 && row < Count() ? entries_[size_t(row)].Id : 0;
}

int EntryListModel::RowOf(EntryId id) const
{
    // The search stops at the first id not below the wanted one, which may belong to another
    // entry. With the ids 3, 5 and 9, looking for 5 gives row 1, while 6 stops at 9 and gives -1.
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), id,
                                        [](const Entry &e, EntryId wanted) { return e.Id < wanted; });
    return found != entries_.end() && found->Id == id ? int(found - entries_.begin()) : -1;
}

bool EntryListModel::SetState(EntryId id, const EntryState &state)
{
    const int row = RowOf(id);
    if (row < 0)
        return false;
    Entry &e = entries_[size_t(row)];
    // Counts the entries that have a state: None to Waiting adds 1, Waiting to Encoding adds 0,
    // Done to None takes 1 away. ClearStates relies on this count to know whether there is
    // anything to clear.
    statesSet_ += int(state.What != State::None) - int(e.State.What != State::None);
    e.State = state;
    markDirty(row);
    return true;
}

EntryState EntryListModel::StateOf(EntryId id) const
{
    // An unknown id gives row -1, which StateAt answers with an empty state.
    return StateAt(RowOf(id));
}

EntryState EntryListModel::StateAt(int row) const
{
    return row >= 0 && row < Count() ? entries_[size_t(row)].State : EntryState();
}

void EntryListModel::ClearStates()
{
    // Append comes through here for each file, so without this exit adding many files would walk
    // the whole list every time.
    if (statesSet_ == 0)
        return;
    for (Entry &e : entries_)
        e.State = EntryState();
    statesSet_ = 0;
    if (!entries_.empty()) {
        // Marking the first and the last row is enough, as the range covers all rows between them.
        markDirty(0);
        markDirty(Count() - 1);
    }
}

void EntryListModel::markDirty(int row)
{
    // -1 stands for no pending range. Only the first change starts the timer; later ones do not
    // restart it, so a steady stream of changes cannot put off the refresh. Rows 7, 3 and 9 become
    // the range 3 to 9.
    if (dirtyFirst_ < 0) {
        dirtyFirst_ = dirtyLast_ = row;
        refresh_.start();
    } else {
        dirtyFirst_ = std::min(dirtyFirst_, row);
        dirtyLast_ = std::max(dirtyLast_, row);
    }
}

void EntryListModel::FlushStates()
{
    // A direct call reports the changes early, so the timer has nothing left to do.
    refresh_.stop();
    if (dirtyFirst_ < 0)
        return;
    // Rows removed since: the range ends at the last row there is.
    const int first = std::min(dirtyFirst_, Count() - 1);
    // With five rows left, a range of 3 to 9 becomes 3 to 4, and 8 to 9 becomes the last row
    // alone.
    const int last = std::min(dirtyLast_, Count() - 1);
    // Emptied before the signal, so that a state set by a receiver starts a new range instead of
    // being lost.
    dirtyFirst_ = dirtyLast_ = -1;
    // Only an empty list gets here with -1.
    if (first < 0)
        return;
    // The name column too: in a narrow list it carries the whole row's accessible text.
    emit dataChanged(index(first, NameColumn), index(last, StateColumn),
                     {Qt::DisplayRole, Qt::ToolTipRole, Qt::AccessibleTextRole, Qt::AccessibleDescriptionRole,
                      StateRole});
}

int EntryListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells have no children in a flat table.
    return parent.isValid() ? 0 : Count();
}

int EntryListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString EntryListModel::nameOf(const Entry &entry) const
{
    // Without a "/" the search gives -1, so the name starts at 0 and is the whole path.
    return entry.Path.mid(entry.Path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString EntryListModel::cellText(const Entry &entry, int column) const
{
    switch (column) {
    case NameColumn:
        return nameOf(entry);
    case KindColumn:
        return entry.Kind;
    case LengthColumn:
        return LengthText(entry.Frames, entry.SampleRate);
    case StateColumn:
        return StateText(entry.State);
    default:
        return QString();
    }
}

QString EntryListModel::RowText(int row) const
{
    if (row < 0 || row >= Count())
        return QString();
    const Entry &e = entries_[size_t(row)];
    QStringList parts;
    for (int column = NameColumn; column < ColumnCount; ++column) {
        const QString text = cellText(e, column);
        // Empty cells are left out, so an entry with neither kind nor length text reads "a.wav,
        // Waiting" without stray commas.
        if (!text.isEmpty())
            parts << text;
    }
    return parts.join(QStringLiteral(", "));
}

QVariant EntryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= Count() || index.column() >= ColumnCount)
        return QVariant();
    const Entry &e = entries_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return cellText(e, index.column());
    case Qt::ToolTipRole:
        // The path; a kind or a state that may not fit its column shows itself in full.
        if (index.column() == KindColumn || index.column() == StateColumn) {
            const QString text = cellText(e, index.column());
            if (!text.isEmpty())
                return text;
        }
        return e.Path;
    case Qt::AccessibleTextRole:
        // The name cell names the file by its full path, as the tooltip does.
        return index.column() == NameColumn ? e.Path : cellText(e, index.column());
    case Qt::AccessibleDescriptionRole:
        // The whole row, for a reader on the name cell of a list that shows no columns.
        return index.column() == NameColumn ? RowText(index.row()) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == LengthColumn ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    case PathRole:
        return e.Path;
    case FolderRole:
        return e.Folder;
    case IdRole:
        // The type is spelled out so that readers of this role get a quint64 whatever EntryId is
        // defined as.
        return QVariant::fromValue<quint64>(e.Id);
    case StateRole:
        return int(e.State.What);
    default:
        return QVariant();
    }
}

QVariant EntryListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    // The heading of the length column is set to the right like its cells.
    if (role == Qt::TextAlignmentRole)
        return int((section == LengthColumn ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case NameColumn:
        return QStringLiteral("Name");
    case KindColumn:
        return QStringLiteral("Kind");
    case LengthColumn:
        return QStringLiteral("Length");
    case StateColumn:
        return QStringLiteral("State");
    default:
        return QVariant();
    }
}

}  // namespace entrylist
