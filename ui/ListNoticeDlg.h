#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QPlainTextEdit;

// A notice with OK that names many things (books, failure reasons): the
// text, then the list, one entry a line. A short list reads as part of the
// text, as in any box; a longer one scrolls in a field of its own, so the box
// fits the screen whatever the count, and its lines can be copied.
class ListNoticeDlg : public QDialog {
    Q_OBJECT

public:
    // Lists longer than this scroll.
    static constexpr int kShownLines = 12;

    ListNoticeDlg(const QString& text, const QStringList& items, QWidget* parent = nullptr);

    // The scrolling field, or null when the list is part of the text.
    QPlainTextEdit* ListField() const { return m_listField; }

private:
    QPlainTextEdit* m_listField = nullptr;
};
