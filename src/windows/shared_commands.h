#pragma once
// Dialogs and commands that several windows share: choosing a picture to
// open, the save dialog of pictures with its file types, and starting the
// mask editor beside the program.

#include <QString>
#include <QWidget>

class QAbstractFileIconProvider;
class QFileDialog;

#include <functional>
#include <optional>
#include <string>

#include "core/types.h"

// The separate mask-editor program in the program folder.
extern const char* const MaskEditorName;

// Starts a program in a folder without waiting for it.
using TStartProgram = std::function<bool(const std::string& program, const std::string& folder)>;
// Starts the mask editor of the program folder through start; when it is
// missing, not executable or does not start, message 9110 with its path
// is shown and the result is false.
bool StartMaskEditor(const TStartProgram& start);
// Starts a program detached from this one.
bool StartProgramDetached(const std::string& program, const std::string& folder);

// The icons and type names of the program's file dialogs and file lists,
// taken from a file's name and kind alone. Qt's own provider looks into a
// file whose name tells nothing (to name its type), on the GUI thread
// too: a special file that never ends, such as /proc/kmsg, would block
// the program for good.
QAbstractFileIconProvider* NameOnlyIconProvider();
// Every file dialog of the program is made with this first: Qt's own
// dialog (which tells the chosen file type while it is open, and takes
// the icon provider), with NameOnlyIconProvider. Run it with
// ExecAndGiveFocusBack (gui_handler_qt.h).
void PrepareFileDialog(QFileDialog& dialog);

// Makes dialog (after PrepareFileDialog) a save dialog named name over
// the file types of filter ("title|patterns|title|patterns..."), the
// first one chosen, whose default extension follows the chosen type
// (defaultExt of its number, from 1). An existing file is asked about by
// the window itself. Gives the dialog's type filters in order.
QStringList PrepareSaveDialog(QFileDialog& dialog, const char* name, const std::string& filter,
                              std::string (*defaultExt)(int filterIndex));

// The open dialog for one picture, listing every registered picture type;
// the chosen file, or nothing when cancelled.
std::optional<std::string> ChoosePictureToOpen(QWidget* owner, const std::string& title, const std::string& folder);

// The save dialog of a picture ("spdSave"), starting with initialName and
// the file types JPEG, GIF, BMP and PNG; a name typed without the
// extension of a picture type gets the one of the chosen type
// (PictureSaveName). The overwrite question is left to the caller. The
// chosen file, or nothing when cancelled.
std::optional<std::string> ChoosePictureSaveName(QWidget* owner, const std::string& initialName);

// The colour dialog starting at initial: the chosen colour, or nothing
// when cancelled.
std::optional<TColor> ChooseColorDialog(QWidget* owner, TColor initial);
