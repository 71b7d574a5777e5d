/*
 * Wraps QFileDialog for the program's open and save prompts. Ask serves the profile and macro file
 * dialogs, and AskProgramToOpen serves the program chooser. All of them are application modal,
 * parented to the owner's window, and share one icon provider that judges entries by name only.
 * Ask keeps the folder of the last accepted file in a function-local static so the next dialog
 * starts there; the program chooser neither reads nor updates it.
 */
#include "ui/FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>

#include "toolkit/MWindow.h"

namespace kv {

namespace {

// Tells files apart by their names alone. Qt's own provider reads the first bytes of every
// file it lists to learn its type, and a read of a file such as /proc/kmsg never returns: the
// window froze as soon as the dialog showed such a folder.
class NameOnlyIcons : public QFileIconProvider {
public:
    // Folders also get the plain folder icon instead of any custom one.
    NameOnlyIcons() { setOptions(DontUseCustomDirectoryIcons); }
    QIcon icon(const QFileInfo& info) const override {
        return QFileIconProvider::icon(info.isDir() ? QFileIconProvider::Folder : QFileIconProvider::File);
    }
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) return QFileDialog::tr("Folder");
        // For example, "report.xml" is typed "XML", and a name without a suffix is typed "File".
        return info.suffix().isEmpty() ? QFileDialog::tr("File") : info.suffix().toUpper();
    }
    using QFileIconProvider::icon;
};

// A single instance that lasts the whole run and is shared by every dialog.
QFileIconProvider* Icons() {
    static NameOnlyIcons icons;
    return &icons;
}

QString& LastFolder() {
    static QString folder = QDir::homePath();
    return folder;
}

QString Ask(MWindow* owner, QFileDialog::AcceptMode mode, const QString& filter, const QString& name) {
    QFileDialog dialog(owner ? owner->GetSafeHwnd() : nullptr);
    dialog.setIconProvider(Icons());
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    // A last folder that has since been removed falls back to home.
    dialog.setDirectory(QFileInfo::exists(LastFolder()) ? LastFolder() : QDir::homePath());
    if (!name.isEmpty()) dialog.selectFile(name);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Cancel, or no selection, returns an empty string and leaves the last folder as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString chosen = dialog.selectedFiles().constFirst();
    LastFolder() = QFileInfo(chosen).absolutePath();
    return chosen;
}

}  // namespace

QString AskProgramToOpen(MWindow* owner, const QString& title, const QString& filter, const QString& current) {
    QFileDialog dialog(owner ? owner->GetSafeHwnd() : nullptr, title);
    dialog.setIconProvider(Icons());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    dialog.setNameFilter(filter);
    // AllDirs keeps every folder listed whatever the name filter is, so the user can browse.
    // Executable limits files to runnable ones, and NoDot hides "." while keeping "..".
    dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDot);
    const QString folder = QFileInfo(current).absolutePath();
    // The empty check comes first because an empty path still yields some absolute folder. A
    // folder that is gone falls back to home.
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
