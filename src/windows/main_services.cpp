// The main window's default services: the dialogs it opens and the start
// of outside programs. Tests replace them through TfrmMain::Services().

#include <QFileDialog>

#include "app/routines.h"
#include "windows/form_support.h"
#include "windows/gui_handler_qt.h"
#include "windows/main_form.h"
#include "windows/mark_editor/mark_editor.h"
#include "windows/query_over.h"
#include "windows/select_dir.h"
#include "windows/setup.h"
#include "windows/shared_commands.h"
#include "windows/show_info.h"
#include "windows/viewer/view_image.h"

namespace {

// Turns a standard string into a QString; here it only feeds the dialog's name filters.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// One filter in the "description|pattern" form, which DialogNameFilters splits into the Qt name
// filters set on the dialog.
const char* const MarkImportFilter = "Mark file(*.spm)|*.spm";
const char* const MarkImportTitle = "Select mark file ...";

}  // namespace

// Each field is a callable around one dialog or program start, so the main window calls the field
// rather than the form, and a test can put its own callable in its place.
TMainServices TfrmMain::DefaultServices() {
  TMainServices s;
  s.ViewImage = &TfrmViewImage::Execute;
  s.QueryOverwrite = [](const std::string& text) { return ::QueryOverwrite(text); };
  s.ShowLog = [](const TStringList& lines) { TfrmShowInfo::Execute(lines); };
  s.SelectFolder = [](std::string& path) { return TfrmSelectDir::Execute(path); };
  // ExistingFiles lets several mark files be picked in one go; the caller gets the chosen paths as
  // standard strings.
  s.ChooseMarkFiles = [](QWidget* owner) {
    QFileDialog dialog(owner);
    PrepareFileDialog(dialog);
    dialog.setObjectName("odMark");
    dialog.setWindowTitle(MarkImportTitle);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList filters;
    for (const std::string& name : DialogNameFilters(MarkImportFilter)) filters << Q(name);
    dialog.setNameFilters(filters);
    std::vector<std::string> files;
    // Anything but Accepted, such as a cancel or a closed dialog, returns the still empty list
    // rather than an error.
    if (ExecAndGiveFocusBack(dialog) != QDialog::Accepted) return files;
    for (const QString& f : dialog.selectedFiles()) files.push_back(f.toStdString());
    return files;
  };
  s.ChoosePreviewSaveName = [](QWidget* owner) { return ChoosePictureSaveName(owner, "sample"); };
  s.ExecuteSetup = [](int page) { return TfrmSetup::Execute(page); };
  s.StartProgram = [](const std::string& program, const std::string& folder) {
    return StartProgramDetached(program, folder);
  };
  s.ExecuteMarkEditor = [](bool editExisting, const std::string& name) {
    return TfrmMakeMark::Execute(editExisting, name);
  };
  return s;
}

// The function-local static is built by DefaultServices on the first call only; the reference is
// returned, so a callable written through it stays in place for every later call.
TMainServices& TfrmMain::Services() {
  static TMainServices services = DefaultServices();
  return services;
}
