#include "ui/FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "toolkit/MWindow.h"

namespace kv {

namespace {

QString& LastFolder() {
    static QString folder = QDir::homePath();
    return folder;
}

QString Ask(MWindow* owner, QFileDialog::AcceptMode mode, const QString& filter, const QString& name) {
    QFileDialog dialog(owner ? owner->GetSafeHwnd() : nullptr);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    dialog.setDirectory(QFileInfo::exists(LastFolder()) ? LastFolder() : QDir::homePath());
    if (!name.isEmpty()) dialog.selectFile(name);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString chosen = dialog.selectedFiles().constFirst();
    LastFolder() = QFileInfo(chosen).absolutePath();
    return chosen;
}

}  // namespace

QString AskProgramToOpen(MWindow* owner, const QString& title, const QString& filter, const QString& current) {
    QFileDialog dialog(owner ? owner->GetSafeHwnd() : nullptr, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    dialog.setNameFilter(filter);
    dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDot);
    const QString folder = QFileInfo(current).absolutePath();
    dialog.setDirectory(!current.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath());
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString AskFileToSave(MWindow* owner, const QString& filter, const QString& suggestedName) {
    return Ask(owner, QFileDialog::AcceptSave, filter, suggestedName);
}

QString AskFileToOpen(MWindow* owner, const QString& filter) { return Ask(owner, QFileDialog::AcceptOpen, filter, {}); }

}  // namespace kv
