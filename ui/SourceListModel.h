#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// The collected books, one row per file: name, size in KB, folder, status,
// and a check box on the name. The list is the only store of the books;
// nothing of it is saved between sessions.
class SourceListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { ColFile, ColSize, ColPath, ColStatus, ColumnCount };

    // An entry of a row's context menu.
    struct RowAction {
        QString text;        // as the menu shows it
        QString explanation; // the box it shows; empty when it shows none
        QString open;        // the folder it hands to the desktop; empty when none
    };

    explicit SourceListModel(QObject* parent = nullptr);

    // True when the book is already listed: the same name in the same folder
    // text (compared exactly), or the same file reached by another spelling
    // of its path (a trailing "/", "..", a link).
    bool Contains(const QString& path, const QString& fileName) const;
    // Appends an unchecked row; the size is read now (0 when unreadable).
    void Append(const QString& path, const QString& fileName);
    // The size column's text: whole kilobytes, rounded down.
    static QString SizeText(qint64 bytes);

    void RemoveChecked();
    void RemoveAll();

    QString PathAt(int row) const;
    bool IsChecked(int row) const;
    void SetChecked(int row, bool checked);
    void SetAllChecked(bool checked);
    // At least one row, and every row checked.
    bool AllChecked() const;
    QStringList CheckedPaths() const;
    void SetStatus(int row, const QString& text);
    // Why the row's book failed; shown with its path as the tooltip. The
    // status of a row with a reason is drawn in red with a mark.
    void SetReason(int row, const QString& reason);
    QString ReasonAt(int row) const;
    // Where the row's book was written, once finished.
    void SetTarget(int row, const QString& target);
    QString TargetAt(int row) const;
    void ClearStatuses();
    // "'<name>' could not be converted:\n<reason>" for a failed row; empty
    // for the rest.
    QString Explanation(int row) const;
    // What the row's menu offers: why a failed book failed, the folder a
    // finished book's EPUB was written into; nothing for the other rows.
    QList<RowAction> RowActions(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row {
        QString path;
        QString fileName;
        QString folder;
        QString sizeText;
        QString status;
        QString reason;
        QString target;
        QString canonical; // empty when the file does not exist
        bool checked = false;
    };
    void EmitRowChanged(int row, int role);

    std::vector<Row> rows;
    QIcon failedMark; // beside a failed book's status
};
