#include "ui/DialogPrompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace {
const QString kCaption = QStringLiteral("Tavistel");
}

void DialogPrompts::Inform(QWidget* owner, const QString& text)
{
    QMessageBox::information(owner, kCaption, text, QMessageBox::Ok);
}

bool DialogPrompts::AskYesNo(QWidget* owner, const QString& text)
{
    return QMessageBox::question(owner, kCaption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

QStringList DialogPrompts::OpenFiles(QWidget* owner, const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileNames(owner, title, QString(), filter);
}

QString DialogPrompts::ChooseFolder(QWidget* owner, const QString& title)
{
    return QFileDialog::getExistingDirectory(owner, title, QString(), QFileDialog::ShowDirsOnly);
}

void DialogPrompts::OpenUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}
