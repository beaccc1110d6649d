/*
 * Keeps the book list as a vector of Row records and serves it to views as a four-column table
 * whose File cell carries the check box. Append adds rows once Contains has ruled out a duplicate.
 * A run writes status, reason and target into each row through setters, and most of them emit
 * dataChanged only when a value really changes. data() turns a row's reason into its tooltip and
 * into a red, bold, marked status cell. Setters ignore a row out of range, and getters return
 * empty for one.
 */
#include "ui/SourceListModel.h"

#include "base/Paths.h"

#include <QColor>
#include <QFileInfo>
#include <QFont>

namespace {

// A failed book's status: the Stop button's red, bold, with its mark.
const QColor kFailedInk(196, 52, 40);

} // namespace

SourceListModel::SourceListModel(QObject* parent)
    : QAbstractTableModel(parent)
    , failedMark(QStringLiteral(":/icons/failed-16.png"))
{
    // The 32-pixel file joins the 16-pixel one, so the icon can pick the size that suits the
    // screen's scale.
    failedMark.addFile(QStringLiteral(":/icons/failed-32.png"));
}

bool SourceListModel::Contains(const QString& path, const QString& fileName) const
{
    const QString folder = ParentFolder(path);
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (const Row& row : rows) {
        if (row.fileName == fileName && row.folder == folder)
            return true;
        // A missing file has an empty canonical path, which would equal that of every other
        // missing row, so only the name and folder test applies to it.
        if (!canonical.isEmpty() && row.canonical == canonical)
            return true;
    }
    return false;
}

void SourceListModel::Append(const QString& path, const QString& fileName)
{
    const QFileInfo info(path);
    Row row;
    row.path = path;
    row.fileName = fileName;
    row.folder = ParentFolder(path);
    // A file that does not exist yet shows "0" rather than an error.
    row.sizeText = SizeText(info.exists() ? info.size() : 0);
    row.canonical = info.canonicalFilePath();
    // The new row's index is the old count; views must hear of it before the vector grows.
    const int at = int(rows.size());
    beginInsertRows({}, at, at);
    rows.push_back(std::move(row));
    endInsertRows();
}

QString SourceListModel::SizeText(qint64 bytes)
{
    // Integer division rounds down: 1536 bytes give "1", and 1023 give "0".
    return QString::number(bytes / 1024);
}

void SourceListModel::RemoveChecked()
{
    // From the end, so each removal leaves the rows still to look at in place.
    for (int row = int(rows.size()) - 1; row >= 0; --row) {
        if (!rows[size_t(row)].checked)
            continue;
        // Each row gets its own begin and end notice, so views drop exactly the rows removed.
        beginRemoveRows({}, row, row);
        rows.erase(rows.begin() + row);
        endRemoveRows();
    }
}

void SourceListModel::RemoveAll()
{
    // Every row goes, so one reset replaces a notice per row.
    beginResetModel();
    rows.clear();
    endResetModel();
}

QString SourceListModel::PathAt(int row) const
{
    return row >= 0 && row < rowCount() ? rows[size_t(row)].path : QString();
}

bool SourceListModel::IsChecked(int row) const
{
    return row >= 0 && row < rowCount() && rows[size_t(row)].checked;
}

void SourceListModel::SetChecked(int row, bool checked)
{
    // An unchanged value emits nothing, so a view is not redrawn for no reason.
    if (row < 0 || row >= rowCount() || rows[size_t(row)].checked == checked)
        return;
    rows[size_t(row)].checked = checked;
    EmitRowChanged(row, Qt::CheckStateRole);
}

void SourceListModel::SetAllChecked(bool checked)
{
    // Only the rows whose check actually changes report a change.
    for (int row = 0; row < rowCount(); ++row)
        SetChecked(row, checked);
}

bool SourceListModel::AllChecked() const
{
    if (rows.empty())
        return false;
    for (const Row& row : rows) {
        if (!row.checked)
            return false;
    }
    return true;
}

QStringList SourceListModel::CheckedPaths() const
{
    QStringList paths;
    for (const Row& row : rows) {
        if (row.checked)
            paths << row.path;
    }
    return paths;
}

void SourceListModel::SetStatus(int row, const QString& text)
{
    // Only the status cell's text depends on the status.
    if (row < 0 || row >= rowCount() || rows[size_t(row)].status == text)
        return;
    rows[size_t(row)].status = text;
    const QModelIndex cell = index(row, ColStatus);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

void SourceListModel::ClearStatuses()
{
    // Each setter skips values that are already empty, so clearing a list that is already clear
    // emits nothing.
    for (int row = 0; row < rowCount(); ++row) {
        SetStatus(row, QString());
        SetReason(row, QString());
        SetTarget(row, QString());
    }
}

void SourceListModel::SetTarget(int row, const QString& target)
{
    // No notice is sent: no role of data() shows the target, and only RowActions reads it.
    if (row >= 0 && row < rowCount())
        rows[size_t(row)].target = target;
}

QString SourceListModel::TargetAt(int row) const
{
    return row >= 0 && row < rowCount() ? rows[size_t(row)].target : QString();
}

void SourceListModel::SetReason(int row, const QString& reason)
{
    if (row < 0 || row >= rowCount() || rows[size_t(row)].reason == reason)
        return;
    rows[size_t(row)].reason = reason;
    // The reason changes the tooltip of every cell and the colour, mark and font of the status
    // cell, so the notice spans File through Status.
    emit dataChanged(index(row, ColFile), index(row, ColStatus),
                     {Qt::ToolTipRole, Qt::ForegroundRole, Qt::DecorationRole, Qt::FontRole});
}

QString SourceListModel::ReasonAt(int row) const
{
    return row >= 0 && row < rowCount() ? rows[size_t(row)].reason : QString();
}

QString SourceListModel::Explanation(int row) const
{
    const QString reason = ReasonAt(row);
    if (reason.isEmpty())
        return {};
    // For example, "a.azw3" with the reason "bad header" gives "'a.azw3' could not be converted:"
    // followed by "bad header" on its own line.
    return QStringLiteral("'%1' could not be converted:\n%2").arg(rows[size_t(row)].fileName, reason);
}

QList<SourceListModel::RowAction> SourceListModel::RowActions(int row) const
{
    QList<RowAction> actions;
    // When both apply, the explanation entry comes first.
    if (const QString explanation = Explanation(row); !explanation.isEmpty())
        actions << RowAction{QStringLiteral("Why did it fail?"), explanation, {}};
    // The folder, not the EPUB: the desktop would open the book in a reader.
    if (const QString target = TargetAt(row); !target.isEmpty())
        actions << RowAction{QStringLiteral("Open the EPUB's folder"), {}, ParentFolder(target)};
    return actions;
}

int SourceListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: no valid index has children.
    return parent.isValid() ? 0 : int(rows.size());
}

int SourceListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SourceListModel::data(const QModelIndex& index, int role) const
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
    // Every column gives the full path as its tooltip, with the reason added on a failed row.
    case Qt::ToolTipRole: return row.reason.isEmpty() ? row.path : row.path + QStringLiteral("\nFailed: ") + row.reason;
    }
    // A failed row is seen at a glance among hundreds.
    if (index.column() == ColStatus && !row.reason.isEmpty()) {
        switch (role) {
        // These three roles are only answered by the status cell of a row with a reason; the rest
        // fall through to an empty value.
        case Qt::ForegroundRole: return kFailedInk;
        case Qt::DecorationRole: return failedMark;
        case Qt::FontRole: {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        }
    }
    return {};
}

bool SourceListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the File column's check box can be edited; any other edit is refused.
    if (!index.isValid() || index.column() != ColFile || role != Qt::CheckStateRole)
        return false;
    // Any value other than Qt::Checked, partial included, unchecks the row.
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

QVariant SourceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // The headers use the same alignment as their cells, so the size column's title lines up with
    // its numbers.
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

Qt::ItemFlags SourceListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // The check box belongs to the File column alone.
    if (index.isValid() && index.column() == ColFile)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

void SourceListModel::EmitRowChanged(int row, int role)
{
    // The check state lives in the File cell only, so that is the only cell reported.
    const QModelIndex cell = index(row, ColFile);
    emit dataChanged(cell, cell, {role});
}
