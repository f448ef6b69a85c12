/*
 * Shared desktop helpers: file dialogs always set up as Qt's own non-native dialog with an icon
 * provider that judges files only by name, the picture open and save choosers, a colour chooser,
 * and starting a companion program found in the program folder. Every file dialog first passes
 * through PrepareFileDialog, and PrepareSaveDialog adds filters and a default suffix that follows
 * the chosen filter. Each chooser returns no value when it is cancelled or yields nothing.
 */
#include "windows/shared_commands.h"

#include <unistd.h>

#include <QColorDialog>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStringList>

#include <set>

#include "app/messages.h"
#include "app/routines.h"
#include "app/settings.h"
#include "core/files.h"
#include "core/graphic.h"
#include "windows/form_support.h"
#include "windows/gui_handler_qt.h"
#include "windows/image_convert.h"
#include "windows/main_models.h"
#include "windows/show_info.h"

const char* const MaskEditorName = "Veilpaint";

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// "Pictures (*.bmp *.jpg ...)" of every registered extension, then all
// files.
QString PictureOpenFilter() {
  // The set removes duplicate extensions and sorts them; for example, two formats that both use
  // "jpg" give one "*.jpg".
  std::set<std::string> extensions;
  for (const TFileFormatInfo& format : TPicture::FileFormats()) extensions.insert(format.Extension);
  QStringList patterns;
  for (const std::string& ext : extensions) patterns << "*." + Q(ext);
  QString filter;
  // With no registered formats, the filter is only "All files (*)".
  if (!patterns.isEmpty()) filter = "Pictures (" + patterns.join(' ') + ");;";
  return filter + "All files (*)";
}

// Icons by a file's kind and type names by its extension: nothing is
// opened, a special file no more than any other.
class TNameOnlyIconProvider : public QFileIconProvider {
 public:
  // The option stops the provider from reading a folder's own icon settings.
  TNameOnlyIconProvider() { setOptions(DontUseCustomDirectoryIcons); }
  QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
  QIcon icon(const QFileInfo& info) const override {
    // A root has no file type, so it gets the generic drive icon.
    if (info.isRoot()) return icon(Drive);
    return icon(info.isDir() ? Folder : File);
  }
  QString type(const QFileInfo& info) const override {
    // Qt's own names of folders, drives and links read nothing.
    if (!info.isFile() || info.isRoot()) return QFileIconProvider::type(info);
    // MatchExtension decides the type from the name alone, so no file contents are read.
    const QMimeType mime = mimes_.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    // The readable comment is preferred; the MIME name, for example "image/png", is used only when
    // there is no comment.
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
  }

 private:
  QMimeDatabase mimes_;
};

}  // namespace

QAbstractFileIconProvider* NameOnlyIconProvider() {
  // Dialogs and models do not own their provider: one lives as long as
  // the program.
  static TNameOnlyIconProvider provider;
  return &provider;
}

void PrepareFileDialog(QFileDialog& dialog) {
  // First, before any other property: only then is the dialog Qt's own.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons, true);
  // A pointer to the single static provider, which no dialog deletes.
  dialog.setIconProvider(NameOnlyIconProvider());
}

bool StartMaskEditor(const TStartProgram& start) {
  const std::string program = ProgramDir() + MaskEditorName;
  // Every condition must hold, in order: the file exists, the process may execute it, a start
  // function is given, and that function reports success. The call is made only when the first
  // three hold.
  if (FileExists(program) && ::access(program.c_str(), X_OK) == 0 && start && start(program, ProgramDir())) {
    return true;
  }
  // Any failure, including a start function that returns false, shows the path so that the user
  // can see where the program was looked for.
  ShowMsg(GetMessageText(msg::MaskEditorMissing) + "\n" + program, mkInformation, SystemMessageCaption);
  return false;
}

bool StartProgramDetached(const std::string& program, const std::string& folder) {
  // Starts with no arguments and with folder as its working directory, and does not wait for it.
  return QProcess::startDetached(Q(program), {}, Q(folder));
}

std::optional<std::string> ChoosePictureToOpen(QWidget* owner, const std::string& title, const std::string& folder) {
  QFileDialog dialog(owner);
  PrepareFileDialog(dialog);
  dialog.setObjectName("odOpenImage");
  dialog.setWindowTitle(Q(title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(PictureOpenFilter());
  // With an empty folder the dialog keeps its own starting directory.
  if (!folder.empty()) dialog.setDirectory(Q(folder));
  // Cancelling, or accepting with no file selected, gives no value.
  if (ExecAndGiveFocusBack(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

QStringList PrepareSaveDialog(QFileDialog& dialog, const char* name, const std::string& filter,
                              std::string (*defaultExt)(int filterIndex)) {
  PrepareFileDialog(dialog);
  dialog.setObjectName(name);
  // The dialog itself never asks before overwriting an existing file.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  QStringList filters;
  for (const std::string& text : DialogNameFilters(filter)) filters << Q(text);
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters.front());
  // Filter indices passed to defaultExt count from 1, so the first filter is 1.
  dialog.setDefaultSuffix(Q(defaultExt(1)));
  QObject::connect(
      &dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters, defaultExt](const QString& chosen) {
        // indexOf counts from 0, and the +1 keeps the same count from 1 as at the start.
        Guarded([&] { dialog.setDefaultSuffix(Q(defaultExt(static_cast<int>(filters.indexOf(chosen)) + 1))); });
      });
  return filters;
}

std::optional<std::string> ChoosePictureSaveName(QWidget* owner, const std::string& initialName) {
  QFileDialog dialog(owner);
  const QStringList filters = PrepareSaveDialog(dialog, "spdSave", PreviewSaveFilter, PreviewSaveDefaultExt);
  dialog.selectFile(Q(initialName));
  if (ExecAndGiveFocusBack(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  // The dialog adds its suffix only to a name without a dot; "v1..2"
  // would be written as a bitmap under that very name.
  const int type = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  // type is the chosen filter's number counting from 1, as defaultExt uses.
  return PictureSaveName(dialog.selectedFiles().front().toStdString(), type);
}

std::optional<TColor> ChooseColorDialog(QWidget* owner, TColor initial) {
  // The dialog opens on the colour passed in.
  QColorDialog dialog(ToQColor(initial), owner);
  if (ExecAndGiveFocusBack(dialog) != QDialog::Accepted) return std::nullopt;
  const QColor chosen = dialog.selectedColor();
  if (!chosen.isValid()) return std::nullopt;
  // Only the red, green and blue parts are kept; any alpha is dropped.
  return RGB(chosen.red(), chosen.green(), chosen.blue());
}
