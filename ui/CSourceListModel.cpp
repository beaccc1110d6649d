/*
 * Holds the source list's rows for the table view: each row keeps the book's path, name, folder,
 * size text, canonical path, check, status, failure reason and target. Rows are added at the end
 * one by one and removed either when checked or all at once. Each visible change emits the Qt
 * signal for the cells and role it touched, so the view and the header check can follow it.
 */
#include "ui/CSourceListModel.h"

#include "base/Paths.h"

#include <QFileInfo>

CSourceListModel::CSourceListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

bool CSourceListModel::Contains(const QString& path, const QString& fileName) const
{
    // A book counts as listed when its name and folder match a row, or when its canonical path
    // matches a row's, so another path to the same existing file is caught too.
    const QString folder = ParentFolder(path);
    // The canonical path is empty for a file that does not exist, so such a file can match only by
    // name and folder.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (const Row& row : rows) {
        if (row.fileName == fileName && row.folder == folder)
            return true;
        if (!canonical.isEmpty() && row.canonical == canonical)
            return true;
    }
    return false;
}

void CSourceListModel::Append(const QString& path, const QString& fileName)
{
    const QFileInfo info(path);
    Row row;
    row.path = path;
    row.fileName = fileName;
    row.folder = ParentFolder(path);
    // A missing file shows a size of 0.
    row.sizeText = SizeText(info.exists() ? info.size() : 0);
    row.canonical = info.canonicalFilePath();
    const int at = int(rows.size());
    // The row is announced as inserted at the end, so the view adds it without a reset.
    beginInsertRows({}, at, at);
    rows.push_back(std::move(row));
    endInsertRows();
}

QString CSourceListModel::SizeText(qint64 bytes)
{
    // Whole kilobytes, rounded down: 1500 bytes shows 1, and anything under 1024 bytes shows 0.
    return QString::number(bytes / 1024);
}

void CSourceListModel::RemoveChecked()
{
    // From the end, so each removal leaves the rows still to look at in place.
    for (int row = int(rows.size()) - 1; row >= 0; --row) {
        if (!rows[size_t(row)].checked)
            continue;
        beginRemoveRows({}, row, row);
        rows.erase(rows.begin() + row);
        endRemoveRows();
    }
}

void CSourceListModel::RemoveAll()
{
    // A reset rather than per-row removals, so the view drops every row in one step.
    beginResetModel();
    rows.clear();
    endResetModel();
}

QString CSourceListModel::PathAt(int row) const
{
    return row >= 0 && row < rowCount() ? rows[size_t(row)].path : QString();
}

bool CSourceListModel::IsChecked(int row) const
{
    return row >= 0 && row < rowCount() && rows[size_t(row)].checked;
}

void CSourceListModel::SetChecked(int row, bool checked)
{
    // Out-of-range rows and unchanged checks are ignored, so no signal is sent for them.
    if (row < 0 || row >= rowCount() || rows[size_t(row)].checked == checked)
        return;
    rows[size_t(row)].checked = checked;
    EmitRowChanged(row, Qt::CheckStateRole);
}

void CSourceListModel::SetAllChecked(bool checked)
{
    // Row by row, so each row that changes sends its own dataChanged.
    for (int row = 0; row < rowCount(); ++row)
        SetChecked(row, checked);
}

bool CSourceListModel::AllChecked() const
{
    // An empty list is never all checked, which keeps the header box clear when there are no rows.
    if (rows.empty())
        return false;
    for (const Row& row : rows) {
        if (!row.checked)
            return false;
    }
    return true;
}

QStringList CSourceListModel::CheckedPaths() const
{
    QStringList paths;
    for (const Row& row : rows) {
        if (row.checked)
            paths << row.path;
    }
    return paths;
}

void CSourceListModel::SetStatus(int row, const QString& text)
{
    if (row < 0 || row >= rowCount() || rows[size_t(row)].status == text)
        return;
    rows[size_t(row)].status = text;
    const QModelIndex cell = index(row, ColStatus);
    // Only the status cell is reported changed.
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

void CSourceListModel::ClearStatuses()
{
    for (int row = 0; row < rowCount(); ++row) {
        // The setters skip values that are already the same, so rows with nothing set send no
        // signals.
        SetStatus(row, QString());
        SetReason(row, QString());
        SetTarget(row, QString());
    }
}

void CSourceListModel::SetTarget(int row, const QString& target)
{
    // The target has no column and no tool tip, so no signal is sent.
    if (row >= 0 && row < rowCount())
        rows[size_t(row)].target = target;
}

QString CSourceListModel::TargetAt(int row) const
{
    return row >= 0 && row < rowCount() ? rows[size_t(row)].target : QString();
}

void CSourceListModel::SetReason(int row, const QString& reason)
{
    if (row < 0 || row >= rowCount() || rows[size_t(row)].reason == reason)
        return;
    rows[size_t(row)].reason = reason;
    // The reason shows in the tool tip of every cell, so the row from the file column to the
    // status column is reported changed.
    emit dataChanged(index(row, ColFile), index(row, ColStatus), {Qt::ToolTipRole});
}

QString CSourceListModel::ReasonAt(int row) const
{
    return row >= 0 && row < rowCount() ? rows[size_t(row)].reason : QString();
}

int CSourceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

int CSourceListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CSourceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColFile: return row.fileName;
        case ColSize: return row.sizeText;
        case ColPath: return row.folder;
        case ColStatus: return row.status;
        }
        break;
    case Qt::CheckStateRole:
        if (index.column() == ColFile)
            return row.checked ? Qt::Checked : Qt::Unchecked;
        break;
    case Qt::TextAlignmentRole:
        return index.column() == ColSize ? int(Qt::AlignRight | Qt::AlignVCenter)
                                         : int(Qt::AlignLeft | Qt::AlignVCenter);
    // The tool tip is the full path, with the failure reason on a second line once one is set.
    case Qt::ToolTipRole: return row.reason.isEmpty() ? row.path : row.path + QStringLiteral("\nFailed: ") + row.reason;
    }
    return {};
}

bool CSourceListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != ColFile || role != Qt::CheckStateRole)
        return false;
    // Any value other than Checked unchecks the row.
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

QVariant CSourceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return section == ColSize ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColFile: return QStringLiteral("File");
    case ColSize: return QStringLiteral("Size(KB)");
    case ColPath: return QStringLiteral("Path");
    case ColStatus: return QStringLiteral("Status");
    }
    return {};
}

Qt::ItemFlags CSourceListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Only the file column carries a check box, as data and setData expect.
    if (index.isValid() && index.column() == ColFile)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

void CSourceListModel::EmitRowChanged(int row, int role)
{
    const QModelIndex cell = index(row, ColFile);
    emit dataChanged(cell, cell, {role});
}
