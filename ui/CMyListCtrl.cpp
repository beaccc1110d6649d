/*
 * Sets up the source list's table view, shares the client width among its four columns and turns
 * drops of local files into the pathsDropped signal. A click on the header box checks or unchecks
 * every row through the model, and the model's change signals then bring the header box back in
 * step. The column methods do nothing until SetSourceModel has given the view a model.
 */
#include "ui/CMyListCtrl.h"

#include "ui/CheckHeaderView.h"
#include "ui/SourceListModel.h"

#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>

namespace {

constexpr int kUnitsPerWidth = 13;

QStringList LocalPaths(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

} // namespace

CMyListCtrl::ColumnWidths CMyListCtrl::CreationWidths(int clientWidth)
{
    const int unit = clientWidth / kUnitsPerWidth;
    // Example: a client width of 655 gives a unit of 50, so 200, 150 and 200, and the status
    // column takes 655 - 550 = 105, filling the width exactly.
    return {4 * unit, 3 * unit, 4 * unit, clientWidth - 11 * unit};
}

CMyListCtrl::ColumnWidths CMyListCtrl::ResizeWidths(int clientWidth)
{
    const int unit = clientWidth / kUnitsPerWidth;
    // Example: a width of 650 gives a unit of 50, so 200, 100, 200 and 100, which together take
    // 600 of the 650.
    return {4 * unit, 2 * unit, 4 * unit, clientWidth - 11 * unit};
}

CMyListCtrl::CMyListCtrl(QWidget* parent)
    : QTableView(parent)
    , m_header(new CheckHeaderView(this))
{
    setHorizontalHeader(m_header);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows keep one fixed height, the font's height plus 6 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // The widths come only from ApplyWidths, so the last column is not stretched.
    m_header->setStretchLastSection(false);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAcceptDrops(true);
    // Drops reach the viewport rather than the view, so both must accept them.
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    connect(m_header, &CheckHeaderView::checkBoxClicked, this, &CMyListCtrl::OnHeaderCheckClicked);
}

void CMyListCtrl::SetSourceModel(SourceListModel* model)
{
    m_model = model;
    setModel(model);
    // Any change of the rows or their checks puts the header in step.
    connect(model, &QAbstractItemModel::dataChanged, this, &CMyListCtrl::SyncHeaderCheck);
    connect(model, &QAbstractItemModel::rowsInserted, this, &CMyListCtrl::SyncHeaderCheck);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &CMyListCtrl::SyncHeaderCheck);
    connect(model, &QAbstractItemModel::modelReset, this, &CMyListCtrl::SyncHeaderCheck);
}

int CMyListCtrl::ClientWidth() const
{
    int width = contentsRect().width();
    // A visible vertical scroll bar's width is taken off, so the columns fit beside it.
    if (verticalScrollBar()->isVisible())
        width -= verticalScrollBar()->width();
    return width;
}

void CMyListCtrl::SetupColumns()
{
    ApplyWidths(CreationWidths(ClientWidth()));
}

void CMyListCtrl::SizeColumns()
{
    ApplyWidths(ResizeWidths(ClientWidth()));
}

void CMyListCtrl::ApplyWidths(const ColumnWidths& widths)
{
    // Without a model there are no columns to size.
    if (!m_model)
        return;
    setColumnWidth(SourceListModel::ColFile, widths.file);
    setColumnWidth(SourceListModel::ColSize, widths.size);
    setColumnWidth(SourceListModel::ColPath, widths.path);
    setColumnWidth(SourceListModel::ColStatus, widths.status);
}

void CMyListCtrl::SetAllChecks(bool checked)
{
    if (m_model)
        m_model->SetAllChecked(checked);
}

void CMyListCtrl::SyncHeaderCheck()
{
    // The box is checked only when there are rows and every one of them is checked.
    m_header->SetChecked(m_model && m_model->AllChecked());
}

void CMyListCtrl::OnHeaderCheckClicked()
{
    // Every row takes the opposite of what the header reports; the sync then sets the header from
    // the rows, so with no rows it stays unchecked.
    SetAllChecks(!m_header->IsChecked());
    SyncHeaderCheck();
}

void CMyListCtrl::dragEnterEvent(QDragEnterEvent* event)
{
    // Drags that carry no local file are refused, so the list offers no drop for them.
    if (LocalPaths(event->mimeData()).isEmpty())
        return event->ignore();
    event->acceptProposedAction();
}

void CMyListCtrl::dragMoveEvent(QDragMoveEvent* event)
{
    if (LocalPaths(event->mimeData()).isEmpty())
        return event->ignore();
    event->acceptProposedAction();
}

void CMyListCtrl::dropEvent(QDropEvent* event)
{
    const QStringList paths = LocalPaths(event->mimeData());
    if (paths.isEmpty())
        return event->ignore();
    event->acceptProposedAction();
    // The list adds nothing itself; whoever listens to the signal decides what to add.
    emit pathsDropped(paths);
}
