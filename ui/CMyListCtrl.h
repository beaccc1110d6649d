#pragma once

#include <QTableView>

class CheckHeaderView;
class SourceListModel;

// The source list: four columns over the row model, a check box per row and
// one in the header of the first column that checks or unchecks every row and
// follows the rows. Books dropped from a file manager are handed on.
class CMyListCtrl : public QTableView {
    Q_OBJECT

public:
    struct ColumnWidths {
        int file, size, path, status;
        bool operator==(const ColumnWidths&) const = default;
    };
    // A unit is the client width / 13: 4, 3, 4 and the rest at creation, so
    // the columns fill the width; 4, 2, 4 and width - 11 units after a resize.
    static ColumnWidths CreationWidths(int clientWidth);
    static ColumnWidths ResizeWidths(int clientWidth);

    explicit CMyListCtrl(QWidget* parent = nullptr);

    void SetSourceModel(SourceListModel* model);
    SourceListModel* SourceModel() const { return m_model; }
    CheckHeaderView* CheckHeader() const { return m_header; }

    // The columns' set-up and their sizing after the list has been resized.
    void SetupColumns();
    void SizeColumns();
    // The width the columns are shared out of.
    int ClientWidth() const;

    void SetAllChecks(bool checked);
    void SyncHeaderCheck();

signals:
    // Local files and folders dropped on the list.
    void pathsDropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnHeaderCheckClicked();
    void ApplyWidths(const ColumnWidths& widths);

    SourceListModel* m_model = nullptr;
    CheckHeaderView* m_header = nullptr;
};
