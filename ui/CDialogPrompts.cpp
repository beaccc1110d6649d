/*
 * Answers the window's questions with Qt's standard message boxes and file dialogs, each captioned
 * with the program's name, and hands addresses to the desktop's default handler.
 */
#include "ui/CDialogPrompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace {
const QString kCaption = QStringLiteral("Tavistel");
}

void CDialogPrompts::Inform(QWidget* owner, const QString& text)
{
    QMessageBox::information(owner, kCaption, text, QMessageBox::Ok);
}

bool CDialogPrompts::AskYesNo(QWidget* owner, const QString& text)
{
    // No is the default button, so pressing Enter answers no; only Yes gives true.
    return QMessageBox::question(owner, kCaption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

QStringList CDialogPrompts::OpenFiles(QWidget* owner, const QString& title, const QString& filter)
{
    // The list comes back empty when the user cancels.
    return QFileDialog::getOpenFileNames(owner, title, QString(), filter);
}

QString CDialogPrompts::ChooseFolder(QWidget* owner, const QString& title)
{
    return QFileDialog::getExistingDirectory(owner, title, QString(), QFileDialog::ShowDirsOnly);
}

void CDialogPrompts::OpenUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}
