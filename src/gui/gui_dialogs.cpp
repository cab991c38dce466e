/*
 * Implements the core's Dialogs interface with Qt: message boxes, open and save file dialogs,
 * modal forms, the beep and the clipboard. Each method that opens a window first runs the render
 * callback, so what lies behind it is up to date. File requests carry filters as
 * "description|patterns" text and 1-based filter indices; they are converted to Qt's form and back
 * here.
 */
#include "gui/gui_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>

#include "gui/form_dialogs.h"

namespace vexlon::gui {

// Any icon other than Information and Warning becomes Critical. In the Yes/Abort box any answer
// but Yes counts as Abort. In the Yes/No box No is the default, and any answer but Yes counts as
// No. Every other kind of buttons shows OK alone.
BoxAnswer GuiDialogs::MessageBox(const std::string& text, BoxIcon icon, BoxButtons buttons) {
    Render();
    QMessageBox box(parent_);
    box.setWindowTitle("Vexlon200RNQ");
    box.setText(QString::fromStdString(text));
    box.setIcon(icon == BoxIcon::Information ? QMessageBox::Information
                : icon == BoxIcon::Warning   ? QMessageBox::Warning
                                             : QMessageBox::Critical);
    if (buttons == BoxButtons::YesAbort) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::Abort);
        return box.exec() == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::Abort;
    }
    if (buttons == BoxButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return BoxAnswer::Ok;
}

// The parts are taken two at a time, so a trailing description with no patterns is dropped, and
// empty patterns between doubled semicolons are skipped. For example, "Hex|*.hex;*.h86|All|*.*"
// gives "Hex (*.hex *.h86)" and "All (*.*)".
QStringList QtFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
        out << QString("%1 (%2)").arg(parts[i], patterns.join(' '));
    }
    return out;
}

namespace {

// In open mode only an existing file can be chosen; in save mode any name can be.
std::optional<FileDialogResult> RunFileDialog(QWidget* parent, const FileDialogRequest& request,
                                              QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, QString::fromStdString(request.title));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    const QStringList filters = QtFilters(request.filter);
    dialog.setNameFilters(filters);
    // filterIndex is 1-based; a value outside 1 to the number of filters leaves Qt's default
    // filter selected.
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.filterIndex - 1]);
    // "*.hex" becomes "hex". When the extension comes out empty, no default suffix is set.
    QString ext = QString::fromStdString(request.defaultExtension);
    ext.remove("*.");
    if (!ext.isEmpty()) dialog.setDefaultSuffix(ext);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    FileDialogResult result;
    result.path = dialog.selectedFiles().front().toStdString();
    // indexOf gives -1 when the selected filter is not in the list, so the returned filterIndex is
    // then 0.
    result.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return result;
}

}  // namespace

std::optional<FileDialogResult> GuiDialogs::OpenFile(const FileDialogRequest& request) {
    return RunFileDialog(parent_, request, QFileDialog::AcceptOpen);
}

std::optional<FileDialogResult> GuiDialogs::SaveFile(const FileDialogRequest& request) {
    return RunFileDialog(parent_, request, QFileDialog::AcceptSave);
}

// Without a host no form is shown, and the form's result stays as it was.
void GuiDialogs::ShowModal(ModalForm& form) {
    Render();
    if (host_) RunFormDialog(parent_, *host_, form);
}

void GuiDialogs::Beep() {
    QApplication::beep();
}

void GuiDialogs::SetClipboard(const std::string& text) {
    QApplication::clipboard()->setText(QString::fromStdString(text));
}

}  // namespace vexlon::gui
