#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>

class QLabel;

// The About box: the icon, "Tavistel 1.0", the maker's notice and OK.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    CAboutDlg(const QString& versionText, const QIcon& icon, QWidget* parent = nullptr);

private:
    QString m_versionText;
    QLabel* m_iconLabel = nullptr;
};
