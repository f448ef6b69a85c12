/*
 * Lets the user pick an existing folder by typing a path or browsing a folder tree, and can make a
 * new folder inside the folder selected in the tree. Execute runs the dialog modally with a
 * starting path and copies back whatever path the dialog holds. path_ changes only when OK accepts
 * an existing folder, so Exit or closing the window returns the path as it was passed in. On the
 * first show the edit gets the starting path, or the tree's folder when that path does not exist,
 * and the tree is moved there. A click in the tree copies its folder into the edit, and from then
 * on every folder change in the tree does the same.
 */
#include "windows/select_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QEvent>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

#include "app/messages.h"
#include "core/files.h"
#include "windows/form_support.h"
#include "windows/gui_handler_qt.h"
#include "windows/position.h"
#include "windows/shell_tree.h"

// Relative text is joined to the process's working directory: with a working directory of /home/u,
// the text pics becomes /home/u/pics. getcwd with a null buffer returns a buffer the C library
// allocates, which free releases; if the call fails, the text is returned unchanged.
std::string AbsoluteFolderPath(const std::string& text) {
  if (text.empty() || text[0] == '/') return text;
  std::string cwd;
  if (char* dir = ::getcwd(nullptr, 0)) {
    cwd = dir;
    std::free(dir);
  }
  if (cwd.empty()) return text;
  // A separator is added only when the working directory does not already end in one (the root /),
  // so the result never contains //.
  if (cwd.back() != '/') cwd += '/';
  return cwd + text;
}

std::optional<std::string> AcceptedFolderPath(const std::string& text) {
  std::string path = AbsoluteFolderPath(text);
  // Empty text, or a path that is not an existing directory, is refused and OK keeps the dialog
  // open.
  if (path.empty() || !DirectoryExists(path)) return std::nullopt;
  // For example, pics with a working directory of /home/u gives /home/u/pics/, while /tmp/ stays
  // /tmp/.
  if (path.back() != '/') path += '/';
  return path;
}

// ---------------------------------------------------------------------------

namespace {

void BuildSelectDir(QDialog* form, TSelectDirControls& c) {
  c.edtPath = NewNamed<QLineEdit>(form, "edtPath");
  c.btnGotoPath = NewNamed<QToolButton>(form, "btnGotoPath");
  c.btnGotoPath->setText(">>");
  c.btnGotoPath->setAutoRaise(true);
  c.dirPath = NewNamed<TShellTreeView>(form, "dirPath");
  c.btnCreateDir = NewNamed<QPushButton>(form, "btnCreateDir");
  // The other buttons do not become default when they take focus, so Enter always means OK.
  c.btnCreateDir->setAutoDefault(false);
  c.btnOK = NewNamed<QPushButton>(form, "btnOK");
  c.btnOK->setDefault(true);
  c.btnExit = NewNamed<QPushButton>(form, "btnExit");
  c.btnExit->setAutoDefault(false);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(c.btnCreateDir);
  buttons->addStretch(1);
  buttons->addWidget(c.btnOK);
  buttons->addWidget(c.btnExit);
  auto* layout = new QGridLayout(form);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(c.edtPath, 0, 0);
  layout->addWidget(c.btnGotoPath, 0, 1);
  layout->addWidget(c.dirPath, 1, 0, 1, 2);
  // The button column spans both rows in column 2, and the tree row and the edit column take all
  // the extra space when the picker is resized.
  layout->addLayout(buttons, 0, 2, 2, 1);
  layout->setRowStretch(1, 1);
  layout->setColumnStretch(0, 1);
}

}  // namespace

bool TfrmSelectDir::Execute(std::string& path) {
  TfrmSelectDir form(ModalOwner());
  form.SetPath(path);
  ExecAndGiveFocusBack(form);
  path = form.Path();
  // path is overwritten every time, but it still equals the input unless OK accepted a folder.
  return form.Accepted();
}

TfrmSelectDir::TfrmSelectDir(QWidget* owner) : QDialog(owner) {
  setObjectName("frmSelectDir");
  setSizeGripEnabled(true);
  BuildSelectDir(this, Controls);

  connect(Controls.btnGotoPath, &QToolButton::clicked, this, [this] { Guarded([this] { btnGotoPathClick(); }); });
  connect(Controls.btnOK, &QPushButton::clicked, this, [this] { Guarded([this] { btnOKClick(); }); });
  connect(Controls.btnCreateDir, &QPushButton::clicked, this, [this] { Guarded([this] { btnCreateDirClick(); }); });
  // Exit leaves the path as it came and Accepted unset.
  connect(Controls.btnExit, &QPushButton::clicked, this, &QDialog::reject);
  connect(Controls.dirPath, &TShellTreeView::FolderChanged, this, [this] { Guarded([this] { dirPathChange(); }); });
  // Clicks in the tree are caught as mouse releases on its viewport; see eventFilter.
  Controls.dirPath->viewport()->installEventFilter(this);

  ApplyLanguageFont(static_cast<QWidget*>(this));
  ApplyLanguage();
  resize(400, 282);
  // Last: it puts back the bounds the picker had last time.
  Position = new TPosition(this);
}

void TfrmSelectDir::ApplyLanguage() {
  setWindowTitle(MessageText(msg::SelectFolderCaption));
  Controls.btnCreateDir->setText(MessageText(msg::NewFolderCaption));
  Controls.btnOK->setText(MessageText(msg::ButtonOK));
  Controls.btnExit->setText(MessageText(msg::ButtonClose));
}

void TfrmSelectDir::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // FormShow runs only on the first show, so showing the dialog again keeps what the user has
  // typed.
  if (!shown_) {
    shown_ = true;
    Guarded([this] { FormShow(); });
  }
}

void TfrmSelectDir::FormShow() {
  ApplyLanguage();
  // A starting path that is not an existing folder gives way to the tree's current folder.
  const std::string start = DirectoryExists(path_) ? path_ : Controls.dirPath->Path();
  Controls.edtPath->setText(QString::fromStdString(start));
  // Moves the tree to the text just put into the edit.
  btnGotoPathClick();
}

bool TfrmSelectDir::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Controls.dirPath->viewport() && event->type() == QEvent::MouseButtonRelease) {
    Guarded([this] { dirPathClick(); });
  }
  // The event is never consumed here; the tree still gets the click.
  return QDialog::eventFilter(watched, event);
}

void TfrmSelectDir::dirPathClick() {
  // From this point on, dirPathChange copies every move of the tree into the edit.
  treeClicked_ = true;
  Controls.edtPath->setText(QString::fromStdString(Controls.dirPath->Path()));
}

void TfrmSelectDir::dirPathChange() {
  // Until the user has clicked into the tree, the program's own moves
  // (going to the typed path) leave the typed text alone.
  if (treeClicked_) Controls.edtPath->setText(QString::fromStdString(Controls.dirPath->Path()));
}

void TfrmSelectDir::btnGotoPathClick() {
  // Relative typed text is resolved against the working directory before the tree goes there.
  ShellTreeGotoPath(*Controls.dirPath, AbsoluteFolderPath(Controls.edtPath->text().toStdString()));
}

void TfrmSelectDir::btnOKClick() {
  const std::string text = Controls.edtPath->text().toStdString();
  const std::optional<std::string> folder = AcceptedFolderPath(text);
  if (!folder) {
    // The message is the typed text in quotes, followed by the translated text saying the folder
    // does not exist; the dialog stays open.
    ShowMsg("\"" + text + "\"" + GetMessageText(msg::FolderDoesNotExist), mkInformation, SystemMessageCaption);
    return;
  }
  accepted_ = true;
  path_ = *folder;
  accept();
}

void TfrmSelectDir::btnCreateDirClick() {
  const std::string parent = Controls.dirPath->Path();
  // The new folder is made inside the folder selected in the tree, and that folder must exist.
  if (parent.empty() || !DirectoryExists(parent)) {
    ShowMsg(GetMessageText(msg::FolderDoesNotExist), mkInformation, SystemMessageCaption);
    return;
  }
  QInputDialog input(this);
  input.setObjectName("InputQuery");
  input.setInputMode(QInputDialog::TextInput);
  input.setWindowTitle(MessageText(msg::NewFolderCaption));
  input.setLabelText(MessageText(msg::NewFolderPrompt) + QString::fromStdString(parent) + "       ");
  input.setTextValue(QString());
  // Cancel makes nothing and leaves the tree as it was.
  if (ExecAndGiveFocusBack(input) != QDialog::Accepted) return;
  const std::string name = input.textValue().toStdString();
  std::string folder = parent;
  // parent is not empty here because of the check above, so back() is valid.
  if (folder.back() != '/') folder += '/';
  // A folder that cannot be made is passed over, as the command promises
  // nothing more.
  if (!name.empty()) (void)::mkdir((folder + name).c_str(), 0777);
  // The tree is refreshed even when no folder was made.
  Controls.dirPath->RefreshSelected();
}
