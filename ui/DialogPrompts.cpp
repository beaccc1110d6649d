/*
 * Answers the Prompts calls with Qt's standard message boxes, file dialogs and desktop services.
 * Each box is modal to the given owner and titled with kCaption, and each call returns only once
 * the user has answered. InformList is the exception among the boxes: it uses ListNoticeDlg, so
 * that a long list scrolls instead of growing the box.
 */
#include "ui/DialogPrompts.h"

#include "ui/ListNoticeDlg.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {
const QString kCaption = QStringLiteral("Tavistel");
}

void DialogPrompts::Inform(QWidget* owner, const QString& text)
{
    QMessageBox::information(owner, kCaption, text, QMessageBox::Ok);
}

void DialogPrompts::InformList(QWidget* owner, const QString& text, const QStringList& items)
{
    ListNoticeDlg box(text, items, owner);
    box.exec();
}

bool DialogPrompts::AskYesNo(QWidget* owner, const QString& text)
{
    // No is the default, so pressing Enter without choosing answers No.
    return QMessageBox::question(owner, kCaption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

Prompts::Answer DialogPrompts::AskYesNoAll(QWidget* owner, const QString& text)
{
    QMessageBox box(QMessageBox::Question, kCaption, text,
                    QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll, owner);
    // Enter and Escape both give No, the same answer as the plain question.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    // The "to All" buttons wear the marks of their single answers.
    box.button(QMessageBox::YesToAll)->setIcon(box.button(QMessageBox::Yes)->icon());
    box.button(QMessageBox::NoToAll)->setIcon(box.button(QMessageBox::No)->icon());
    // exec returns the button that was pressed; No, and any other result, falls through to
    // Answer::No below.
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::YesToAll: return Answer::YesToAll;
    case QMessageBox::NoToAll: return Answer::NoToAll;
    }
    return Answer::No;
}

QStringList DialogPrompts::OpenFiles(QWidget* owner, const QString& title, const QString& filter, const QString& folder)
{
    // An empty list means the dialog was cancelled.
    return QFileDialog::getOpenFileNames(owner, title, folder, filter);
}

QString DialogPrompts::ChooseFolder(QWidget* owner, const QString& title, const QString& folder)
{
    // An empty string means no folder was chosen.
    return QFileDialog::getExistingDirectory(owner, title, folder, QFileDialog::ShowDirsOnly);
}

bool DialogPrompts::OpenUrl(const QUrl& url)
{
    // False when the desktop could not open the address.
    return QDesktopServices::openUrl(url);
}
