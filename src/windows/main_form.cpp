/*
 * Runs the main window: a folder tree with its file list, a conversion list built from it, a
 * preview with the mark layers drawn over it, and the batch that writes the converted files. The
 * tree drives the file list through tvwPathChange, and key and mouse events on the lists reach the
 * preview and commands through eventFilter. run_ holds whether a batch or a folder search is
 * running; each change to it is followed by ApplyRunState, which enables the commands. A close
 * asked for during a run is refused, and FinishPendingClose finishes it after the run ends.
 * Settings are loaded in the constructor and saved on destruction and on a language change, and
 * handlers run inside Guarded so an exception ends in an error box.
 */
#include "windows/main_form.h"

#include <unistd.h>

#include <QAbstractFileIconProvider>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>

#include "app/messages.h"
#include "app/routines.h"
#include "app/settings.h"
#include "core/files.h"
#include "core/scope_exit.h"
#include "imaging/batch.h"
#include "imaging/mark.h"
#include "imaging/process.h"
#include "skin/stored_skins.h"
#include "windows/copy_files.h"
#include "windows/file_finder.h"
#include "windows/form_support.h"
#include "windows/gui_handler_qt.h"
#include "windows/path_labels.h"
#include "windows/position.h"
#include "windows/setup.h"
#include "windows/shared_commands.h"
#include "windows/shell_tree.h"
#include "windows/viewer/view_image.h"

const char* const HomePageAddress = "https://stampwise.example.org/";
const char* const ProgramVersion = "V3.09";
const char* const ReadyText = "Ready";

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }


// Examples: "a" becomes "a/", "a/" stays as it is, "" becomes "/".
std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
  // The form is found by this object name, as its controls are by theirs.
  setObjectName("frmMain");
  // Files dropped from the file manager land anywhere on the window.
  setAcceptDrops(true);
  // The skin component comes with the form, as it was stored: off, with
  // no skin of its own.
  ssStore = std::make_unique<TSkinStore>();
  // The store is filled before the skin component exists; ApplySkin later loads the skin from it
  // by index.
  LoadStoredSkins(*ssStore);
  sdSkin = std::make_unique<TSkinData>();
  sdSkin->OwnerForm = this;
  sdSkin->BeginLoading();
  sdSkin->Loaded();
  // Menus, tool bar and controls must exist before Connect wires them and before ApplyRunState
  // enables actions and buttons on them.
  CreateMenus();
  CreateToolBar();
  CreateControls();
  Connect();

  // Sets the commands' enabled state from the idle run state before the first list or settings
  // change updates it.
  ApplyRunState();

  RefreshMarkList();
  LoadConfigToUI();
  // The list follows the tree from here on; it starts at the tree's folder
  // whether or not the last one was restored.
  tvwPathChange(Browse.tvwPath->Path());
  // The language font is set before the language menu is built and the captions applied, so text
  // widths are measured in that font.
  ApplyLanguageFont(static_cast<QWidget*>(this));
  BuildLanguageMenu();
  ApplyLanguage();

  // Only a default size: TPosition replaces it with the bounds kept from the last run.
  resize(1000, 680);
  // Last: it puts back the bounds the window had last time.
  Position = new TPosition(this);
}

TfrmMain::~TfrmMain() { FormDestroy(); }

// Called from the destructor, which must not let an exception out, so any failure in saving is
// swallowed.
void TfrmMain::FormDestroy() {
  try {
    SaveConfigFromUI();
  } catch (...) {
    // Closing goes on; SaveConfig has shown what went wrong.
  }
}

// ---------------------------------------------------------------------------
// Settings, language and skins

void TfrmMain::LoadConfigToUI() {
  TProgramInfo& info = ProgramInfo();
  // Falls back to the program's folder and drops one trailing slash except from the root:
  // "/home/u/" becomes "/home/u", and "/" stays "/".
  std::string folder = info.CfgDefPath;
  if (folder.empty()) folder = ProgramDir();
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (info.AutoLocateOldPath) ShellTreeGotoPath(*Browse.tvwPath, folder);
  Menus.mnuAutoFitWindow->setChecked(info.CfgAutoResize);
  Marks.pnlPreview->SetAutoFit(info.CfgAutoResize);
  // Skin index 0 means no skin.
  ApplySkin(info.CfgSkin);
}

void TfrmMain::SaveConfigFromUI() {
  TProgramInfo& info = ProgramInfo();
  const std::string folder = Browse.tvwPath->Path();
  // Only a folder that still exists is stored; otherwise the folder saved before is kept.
  if (!folder.empty() && DirectoryExists(folder)) info.CfgDefPath = folder;
  info.CfgAutoResize = Menus.mnuAutoFitWindow->isChecked();
  info.SaveConfig();
}

void TfrmMain::BuildLanguageMenu() {
  // The language menu is rebuilt from nothing on every call, so calling again does not duplicate
  // entries or leave stale actions in the group.
  for (QAction* action : languageGroup_->actions()) {
    languageGroup_->removeAction(action);
    delete action;
  }
  Menus.mnuLanguagePack->clear();
  const QDir dir(Q(ProgramInfo().LanguageDir));
  // One entry per file in the language folder, sorted by name; the file name is both the entry's
  // data and its text.
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
    auto* item = new QAction(Menus.mnuLanguagePack);
    // A "&" in a file name is a letter, not a keyboard mark.
    item->setText(QString(name).replace("&", "&&"));
    item->setData(name);
    item->setCheckable(true);
    item->setChecked(name.toStdString() == ProgramInfo().LanguagePackNow);
    languageGroup_->addAction(item);
    Menus.mnuLanguagePack->addAction(item);
    connect(item, &QAction::triggered, this, [this, item] { Guarded([&] { LanguageMenuClick(item); }); });
  }
}

void TfrmMain::LanguageMenuClick(QAction* item) {
  for (QAction* other : languageGroup_->actions()) other->setChecked(other == item);
  ProgramInfo().LanguagePackNow = item->data().toString().toStdString();
  // Current settings are written first and read back, then the new language is loaded and every
  // caption is set again from it.
  SaveConfigFromUI();
  LoadConfigToUI();
  ProgramInfo().LoadLanguage();
  ApplyLanguage();
}

void TfrmMain::ApplySkin(int index) {
  // An index out of range falls back to 0. Menu entry 0 is no skin and entry i is store entry i-1:
  // CfgSkin 3 loads store entry 2.
  if (index < 0 || index > StoredSkinCount) index = 0;
  skinGroup_->actions().at(index)->setChecked(true);
  ProgramInfo().CfgSkin = static_cast<std::uint8_t>(index);
  if (index == 0) {
    sdSkin->SetActive(false);
    return;
  }
  sdSkin->LoadFromCollection(*ssStore, index - 1);
  // Turned on only when the load succeeded, so a failed load leaves the component as active or
  // inactive as it was.
  if (sdSkin->SkinLoaded() && !sdSkin->Active()) sdSkin->SetActive(true);
}

// ---------------------------------------------------------------------------
// Showing and closing

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // shown_ keeps FormShow to the first show: the window hidden for the viewer and shown again does
  // not read the hand-over file a second time.
  if (!shown_) {
    shown_ = true;
    Guarded([this] { FormShow(); });
  }
}

void TfrmMain::FormShow() {
  ReadShellExtensionRequest();
  // The tree went to its folder before it had a size to scroll in.
  if (Browse.tvwPath->currentIndex().isValid())
    Browse.tvwPath->scrollTo(Browse.tvwPath->currentIndex(), QAbstractItemView::PositionAtCenter);
  // Laid out only now, when the window has its real size.
  LayoutPreview();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // RequestClose refuses while a batch or a search is running. FinishPendingClose, called as each
  // run ends, closes the window again when run_ hands back a pending close.
  if (!run_.RequestClose()) {
    // Stop first; the window closes once the run has come back.
    Guarded([this] {
      if (run_.BatchRunning()) mnuStopTranClick();
      if (run_.Searching()) Browse.ffFind->Stop();
    });
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
  // Closed goes out only for an accepted close; QuitWithMainWindow ends the program on it.
  if (event->isAccepted()) emit Closed();
}

void QuitWithMainWindow(TfrmMain& form) {
  // Quitting follows the main window, not the last window closed: while the main window is hidden
  // for the viewer, closing the viewer would otherwise end the program. The queued connection lets
  // the close finish before quit runs.
  QApplication::setQuitOnLastWindowClosed(false);
  QObject::connect(&form, &TfrmMain::Closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TfrmMain::FinishPendingClose() {
  // Queued, so the close runs from the event loop after the run's own cleanup has returned, not
  // inside it.
  if (run_.TakePendingClose()) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
  // A drag with no source comes from another program, a file manager for instance; drags from
  // inside this program are refused.
  if (event->source() == nullptr && event->mimeData()->hasUrls()) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TfrmMain::dropEvent(QDropEvent* event) {
  if (event->source() != nullptr || !event->mimeData()->hasUrls()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  Guarded([&] { WMDropFiles(DroppedLocalFiles(*event->mimeData())); });
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  // Return or Enter acts on all three views; paging and arrow keys act only on the two file lists.
  const bool inList = watched == Browse.lvwFile || watched == Browse.lvwConvFile || watched == Marks.chkMark;
  // On key release the current row has already moved, so the preview shows the row the key went
  // to.
  if (event->type() == QEvent::KeyRelease && (watched == Browse.lvwFile || watched == Browse.lvwConvFile)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down) {
      Guarded([&] { PreviewCurrentOf(static_cast<QAbstractItemView*>(watched)); });
    }
  } else if (event->type() == QEvent::KeyPress && watched == Marks.chkMark &&
             static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    Guarded([this] { Menus.mnuDelmark->trigger(); });
    // Returning true consumes Delete, so the mark list never handles the key itself.
    return true;
  } else if (event->type() == QEvent::KeyPress && inList &&
             (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
              static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter)) {
    Guarded([&] { ListActivated(watched); });
  } else if (event->type() == QEvent::MouseButtonRelease && watched == ToolBar.imgWebPage) {
    Guarded([this] { mnuMainPageClick(); });
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Viewing

void TfrmMain::mnuBrowseClick() {
  if (previewFile_.empty()) return;
  // The list holding the keyboard wins; otherwise the list the preview came from decides. Nothing
  // opens from a bitmap-only preview.
  TViewMode mode = previewSource_;
  if (Browse.lvwFile->hasFocus()) mode = vmShellList;
  if (Browse.lvwConvFile->hasFocus()) mode = vmConvList;
  TViewList list;
  if (mode == vmShellList) {
    if (!Browse.lvwFile->currentIndex().isValid()) return;
    // These callbacks read the views live, so the viewer walks the list as it is when it asks.
    // Rows are counted under the list's root in the filtering model and mapped to the file model
    // for their paths.
    list.Count = [this] { return shellList_->rowCount(Browse.lvwFile->rootIndex()); };
    list.FileName = [this](int i) {
      return fileModel_->filePath(shellList_->mapToSource(shellList_->index(i, 0, Browse.lvwFile->rootIndex())))
          .toStdString();
    };
    list.ItemIndex = [this] {
      const QModelIndex current = Browse.lvwFile->currentIndex();
      return current.isValid() ? current.row() : -1;
    };
    list.Select = [this](int i) {
      Browse.lvwFile->selectionModel()->setCurrentIndex(
          shellList_->index(i, 0, Browse.lvwFile->rootIndex()),
          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
  } else if (mode == vmConvList) {
    if (Browse.lvwConvFile->currentItem() == nullptr) return;
    list.Count = [this] { return Browse.lvwConvFile->topLevelItemCount(); };
    list.FileName = [this](int i) { return Browse.lvwConvFile->topLevelItem(i)->text(0).toStdString(); };
    list.ItemIndex = [this] {
      QTreeWidgetItem* current = Browse.lvwConvFile->currentItem();
      return current != nullptr ? Browse.lvwConvFile->indexOfTopLevelItem(current) : -1;
    };
    list.Select = [this](int i) {
      Browse.lvwConvFile->clearSelection();
      Browse.lvwConvFile->setCurrentItem(Browse.lvwConvFile->topLevelItem(i));
    };
  } else {
    return;
  }
  const std::string file = previewFile_;
  ViewImage(mode, file, list);
  // The preview follows the picture the viewer ended on.
  PreviewCurrentOf(mode == vmShellList ? static_cast<QAbstractItemView*>(Browse.lvwFile) : Browse.lvwConvFile);
}

void TfrmMain::actViewPreviewClick() {
  // A preview without a picture opens nothing.
  if (PreviewBitmap().Width() <= 0 || PreviewBitmap().Height() <= 0) return;
  ViewImage(vmBitmap, previewFile_, TViewList());
}

void TfrmMain::ViewImage(TViewMode mode, const std::string& file, const TViewList& list) {
  if (!Services().ViewImage) return;
  const bool hide = ProgramInfo().ViewImageViewMain;
  // With the option set, the main window stays hidden while the viewer runs; the scope exit brings
  // it back even when the viewer throws.
  if (hide) this->hide();
  // Shown again however the viewer ends, the window takes the keyboard
  // back too.
  const TScopeExit showAgain([this, hide] {
    if (!hide) return;
    show();
    GiveFocusBack(this);
  });
  Services().ViewImage(this, PreviewBitmap(), mode, file, list, LayerMarkFiles());
}

void TfrmMain::ListActivated(QObject* list) {
  // Enter on the mark list edits the mark; on either file list it opens the viewer, and only while
  // that command is enabled.
  QAction* command = list == Marks.chkMark ? Menus.mnuEditmark : Menus.mnuBrowse;
  if (command->isEnabled()) command->trigger();
}

// ---------------------------------------------------------------------------
// Browsing

void TfrmMain::tvwPathChange(const std::string& path) {
  Address.edtAddress->setText(Q(path));
  const QString folder = Q(path);
  fileModel_->setRootPath(folder);
  shellList_->SetFolder(folder);
  // The file model gets its root path before the index of that folder is mapped; an empty path
  // sets an invalid root, so the list shows the model's top.
  Browse.lvwFile->setRootIndex(path.empty() ? QModelIndex() : shellList_->mapFromSource(fileModel_->index(folder)));
}

std::string TfrmMain::ShellListFolder() const { return Browse.tvwPath->Path(); }

void TfrmMain::sbGoClick() { ShellTreeGotoPath(*Browse.tvwPath, Trim(Address.edtAddress->text().toStdString())); }

void TfrmMain::sbUPClick() {
  const TShellNode parent = Browse.tvwPath->ParentNode(Browse.tvwPath->SelectedNode());
  // The walk up stops below the computer node, so the tree never selects that node.
  if (parent.Exists && !parent.IsComputer()) Browse.tvwPath->SelectNode(parent);
}

void TfrmMain::mnuRefreshClick() { Browse.tvwPath->RefreshSelected(); }

void TfrmMain::SortShellList(int column) {
  sortColumn_ = column;
  // Each call flips the direction, even for a new column: two clicks on one column give
  // descending, then ascending.
  sortDescending_ = !sortDescending_;
  shellList_->SetOrder(sortColumn_, sortDescending_);
  Browse.lvwFile->header()->setSortIndicator(column, sortDescending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
}

std::vector<std::string> TfrmMain::ShellListFiles() const { return FolderImageFiles(ShellListFolder()); }

std::vector<std::string> TfrmMain::FolderImageFiles(const std::string& folder) const {
  if (folder.empty()) return {};
  // Read from the folder itself: the model fills the list in the
  // background, so it may not show every file yet.
  const QDir dir(Q(folder));
  std::vector<TShellEntry> entries;
  for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
    const std::string path = info.absoluteFilePath().toStdString();
    // Only existing files whose trimmed path counts as an image file are kept.
    if (!FileExists(path) || !IsImageFile(Trim(path))) continue;
    TShellEntry e;
    e.Name = info.fileName().toStdString();
    e.Size = info.size();
    e.Type = fileModel_->iconProvider() ? fileModel_->iconProvider()->type(info).toStdString() : std::string();
    e.Modified = info.lastModified().toMSecsSinceEpoch();
    entries.push_back(std::move(e));
  }
  // Sorted by the same column and direction as the list on screen, so "add all" keeps its order.
  SortShellEntries(entries, sortColumn_, sortDescending_);
  std::vector<std::string> files;
  for (const TShellEntry& e : entries) files.push_back(WithSlash(folder) + e.Name);
  return files;
}

std::vector<std::string> TfrmMain::SelectedShellListFiles() const {
  QModelIndexList rows = Browse.lvwFile->selectionModel()->selectedRows();
  // Selected rows come in the order they were selected; sorting by row gives the order of the
  // list.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<std::string> files;
  for (const QModelIndex& row : rows) files.push_back(fileModel_->filePath(shellList_->mapToSource(row)).toStdString());
  return files;
}

// ---------------------------------------------------------------------------
// Conversion list

std::vector<std::string> TfrmMain::ConvFiles() const {
  std::vector<std::string> files;
  for (int i = 0; i < Browse.lvwConvFile->topLevelItemCount(); ++i) {
    files.push_back(Browse.lvwConvFile->topLevelItem(i)->text(0).toStdString());
  }
  return files;
}

void TfrmMain::AppendConvFiles(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    auto* item = new QTreeWidgetItem(Browse.lvwConvFile);
    item->setText(0, Q(file));
  }
}

void TfrmMain::AddShellSelection() {
  AppendConvFiles(UnlistedFiles(ConvFiles(), SelectedShellListFiles()));
  UpdateFileSummary();
}

void TfrmMain::tbAddFileClick() { AddShellSelection(); }

void TfrmMain::tbAddAllClick() {
  AppendConvFiles(UnlistedFiles(ConvFiles(), ShellListFiles()));
  UpdateFileSummary();
}

void TfrmMain::tbDelFileClick() {
  for (QTreeWidgetItem* item : Browse.lvwConvFile->selectedItems()) delete item;
  // A previewed entry that is gone takes its preview with it.
  if (previewSource_ == vmConvList) {
    const std::vector<std::string> files = ConvFiles();
    // Passing an empty name clears the preview when its file has left the list.
    if (std::find(files.begin(), files.end(), previewFile_) == files.end()) ShowPreview(vmConvList, "");
  }
  UpdateFileSummary();
}

void TfrmMain::tbDelAllFileClick() {
  Browse.lvwConvFile->clear();
  if (previewSource_ == vmConvList) ShowPreview(vmConvList, "");
  UpdateFileSummary();
}

void TfrmMain::WMDropFiles(const std::vector<std::string>& names) {
  AppendConvFiles(DroppedImageFiles(names, ConvFiles()));
  UpdateFileSummary();
}

void TfrmMain::tbAddFolderClick() {
  // Only one run at a time, search or batch.
  if (run_.BatchRunning() || run_.Searching()) return;
  const std::string folder = Browse.tvwPath->Path();
  if (folder.empty() || !DirectoryExists(folder)) return;
  Browse.ffFind->Root = WithSlash(folder);
  foundFiles_.Clear();
  run_.StartSearch();
  ApplyRunState();
  // The scope exit calls ffFindStop even when Execute throws; because ffFindStop returns when no
  // search runs, a second call after the stop event does nothing.
  const TScopeExit end([this] {
    // A search that ended without its stop event still ends here.
    if (run_.Searching()) {
      try {
        ffFindStop();
      } catch (...) {
      }
    }
  });
  Browse.ffFind->Execute();
}

void TfrmMain::ffFindFileFound(const std::string& directory, int attr, const std::string& name) {
  // Only regular files: a pipe or device with a picture's name would
  // block the batch that opens it.
  if ((attr & faDirectory) != 0 || (attr & faArchive) == 0) return;
  const std::string path = WithSlash(directory) + name;
  foundFiles_.Add(path);
  Status.Panels[1]->SetFullText(Q(path));
}

void TfrmMain::ffFindStop() {
  if (!run_.Searching()) return;
  run_.EndSearch();
  // The files found are added only now, in one step, once the search is over.
  AppendConvFiles(FoundImageFiles(foundFiles_.Lines(), ConvFiles()));
  Status.Panels[1]->SetFullText(QString());
  UpdateFileSummary();
  // Last, after the run state has ended, so a close asked for during the search can go ahead now.
  FinishPendingClose();
}

void TfrmMain::tbStopClick() { Browse.ffFind->Stop(); }

void TfrmMain::UpdateFileSummary() {
  const std::vector<std::string> files = ConvFiles();
  const std::int64_t total = TotalFileSize(files);
  Browse.lvwConvFile->setHeaderLabel(
      Q(ConversionListCaption(GetMessageText(msg::ConversionListColumn), static_cast<int>(files.size()), total)));
  // A list whose files add up to zero bytes counts as having no files.
  run_.SetHasFiles(total > 0);
  ApplyRunState();
}

void TfrmMain::ApplyRunState() {
  // Every enabled state comes from run_, so these commands follow each start and end of a run.
  Menus.mnuCreate->setEnabled(run_.ConvertEnabled());
  Menus.mnuCreateToNewFolder->setEnabled(run_.ConvertEnabled());
  Menus.mnuStopTran->setEnabled(run_.StopBatchEnabled());
  Browse.tbAddFolder->setEnabled(run_.AddFolderEnabled());
  Browse.tbStop->setEnabled(run_.StopSearchEnabled());
  Menus.mnuSetup->setEnabled(run_.SetupEnabled());
}

// ---------------------------------------------------------------------------
// The batch

void TfrmMain::mnuCreateClick() {
  std::string folder = Browse.tvwPath->Path();
  if (folder.empty() || !DirectoryExists(folder)) {
    // Converted files go into the tree's current folder; without one nothing runs.
    ShowMsg(GetMessageText(msg::OutputFolderMissing), mkInformation, SystemMessageCaption);
    return;
  }
  ConvertFiles(WithSlash(folder));
}

void TfrmMain::mnuCreateToNewFolderClick() {
  std::string folder = ProgramInfo().ExportPath;
  // A false return means the choice was cancelled; folder starts as the last export folder.
  if (!Services().SelectFolder(folder)) return;
  // Remembered now; it reaches config.inf with the next save.
  ProgramInfo().ExportPath = folder;
  ConvertFiles(WithSlash(folder));
}

void TfrmMain::mnuStopTranClick() {
  // The convert commands come back when the run has ended, not before:
  // a run started now would run inside this one.
  run_.RequestStop();
  ApplyRunState();
}

void TfrmMain::ConvertFiles(const std::string& folder) {
  if (run_.BatchRunning() || run_.Searching()) return;
  const std::vector<std::string> sources = ConvFiles();
  if (sources.empty()) {
    ShowMsg(GetMessageText(msg::ConversionListEmpty), mkInformation, SystemMessageCaption);
    return;
  }
  const std::vector<std::string> markFiles = LayerMarkFiles();
  // Without any mark layer the batch goes ahead only on a Yes.
  if (markFiles.empty() && ShowMsg(GetMessageText(msg::AskConvertWithoutMark), mkQuestion, SystemMessageCaption) != idYes) {
    return;
  }

  run_.StartBatch();
  ApplyRunState();
  Status.pnlPosition->show();
  const int count = static_cast<int>(sources.size());
  // Example: 5 files give the range 0 to 4; one file gives 0 to 1, and Progress sets it to 1 once
  // that file is done.
  Status.pbPosition->setRange(0, std::max(1, count - 1));
  Status.pbPosition->setValue(0);

  // Runsin order: resume list updates, hide the bar, show Ready, end the run, refresh the summary
  // and commands, finish a pending close. The separate try blocks keep a failed resume from
  // skipping the rest.
  const TScopeExit end([this] {
    try {
      shellList_->ResumeUpdates();
    } catch (...) {
    }
    try {
      Status.pnlPosition->hide();
      Status.Panels[0]->SetFullText(ReadyText);
      run_.EndBatch();
      UpdateFileSummary();
      FinishPendingClose();
    } catch (...) {
    }
  });
  // List updates stay suspended while output files are written into the folders it may show, until
  // the scope exit resumes them.
  shellList_->SuspendUpdates();

  TBatchHooks hooks;
  hooks.QueryOverwrite = [](const std::string& question) { return Services().QueryOverwrite(question); };
  hooks.StopRequested = [this] { return run_.StopRequested(); };
  // Events are handled during the run, so Stop and Close clicks reach their handlers; this is why
  // the convert commands check for a running batch or search.
  hooks.ProcessMessages = [] { ProcessMessages(); };
  hooks.Progress = [this, count](int position, const std::string& outputName) {
    // One file has no range to walk; it is full once done.
    Status.pbPosition->setValue(count == 1 ? 1 : position);
    Status.Panels[0]->SetFullText(Q(outputName));
  };
  const TBatchResult result = RunBatch(markFiles, sources, folder, hooks);
  // A close asked for during the run wants the window gone, not the log.
  if (run_.ShowsLog()) Services().ShowLog(result.Log);
}

// ---------------------------------------------------------------------------
// Preview

TElidedLabel* TfrmMain::StatusPanel(int index) const { return Status.Panels[index == 0 ? 0 : 1]; }

void TfrmMain::PreviewCurrentOf(QAbstractItemView* view) {
  if (view == Browse.lvwFile) {
    const QModelIndex current = Browse.lvwFile->currentIndex();
    if (current.isValid()) ShowPreview(vmShellList, fileModel_->filePath(shellList_->mapToSource(current)).toStdString());
  } else if (view == Browse.lvwConvFile) {
    if (const QTreeWidgetItem* item = Browse.lvwConvFile->currentItem())
      ShowPreview(vmConvList, item->text(0).toStdString());
  }
}

void TfrmMain::ClearPreview() {
  previewFile_.clear();
  previewSource_ = vmBitmap;
  Status.Panels[1]->SetFullText(QString());
  Marks.pnlPreview->Clear();
}

void TfrmMain::ShowPreview(TViewMode source, const std::string& file) {
  if (file.empty()) {
    ClearPreview();
    return;
  }
  // The chosen file is the previewed one even when it does not load: the
  // viewer opens on it (and reports why it does not load), not on the
  // picture the preview still shows.
  previewFile_ = file;
  previewSource_ = source;
  // A missing file is still the previewed file, while the picture shown stays as it was.
  if (!FileExists(file)) return;
  TBitmap picture;
  try {
    picture = LoadPreviewPicture(file);
  } catch (const std::exception&) {
    return;  // a picture that does not load leaves the preview as it was
  }
  // Width and height are read before the picture is moved into the panel.
  const int width = picture.Width();
  const int height = picture.Height();
  Marks.pnlPreview->SetPicture(std::move(picture));
  Status.Panels[1]->SetFullText(
      Q(PreviewStatusText(GetMessageText(msg::PreviewFileType), file, GetFileSizeByName(file), width, height)));
  // The marks are laid over the new picture, then the panel is laid out for its size.
  UpdatePreview();
  LayoutPreview();
}

void TfrmMain::UpdatePreview() { Marks.pnlPreview->UpdateMarks(LayerMarkFiles()); }

void TfrmMain::LayoutPreview() { Marks.pnlPreview->Relayout(); }

void TfrmMain::mnuAutoFitWindowClick() { Marks.pnlPreview->SetAutoFit(Menus.mnuAutoFitWindow->isChecked()); }

void TfrmMain::mnuSaveAsClick() {
  const TBitmap& preview = Marks.pnlPreview->PreviewBitmap();
  if (preview.Width() <= 0 || preview.Height() <= 0) return;
  const std::optional<std::string> name = Services().ChoosePreviewSaveName(this);
  if (!name || name->empty()) return;
  // Asks only when the file already exists; only Yes overwrites it.
  if (FileExists(*name) && ShowMsg(GetMessageText(msg::AskReplaceExisting), mkQuestion, SystemMessageCaption) != idYes) return;
  // The preview itself stays as it is; the writer converts a copy.
  SaveImageFile(preview, *name, CurrentOutputOptions());
}

// ---------------------------------------------------------------------------
// Help, outside programs and the settings window

void TfrmMain::mnuHelpClick() { HtmlHelp(HelpIndexPage); }

void TfrmMain::tbTutorialClick() { HtmlHelp(HelpTutorialPage); }

void TfrmMain::mnuVeilpaintClick() { StartMaskEditor(Services().StartProgram); }

void TfrmMain::mnuMainPageClick() {
  TGuiHandler* handler = GuiHandler();
  // Without a handler nothing happens; when the desktop opens the address, nothing more is said.
  if (handler == nullptr || handler->OpenWithDesktop(HomePageAddress)) return;
  // A desktop without a browser: say which address to open by hand, as
  // the help says which page.
  ShowMsg(GetMessageText(msg::HomePageNotShown) + "\n" + HomePageAddress, mkInformation, SystemMessageCaption);
}

void TfrmMain::mnuSetupClick() {
  // The settings decide how the running batch writes its files.
  if (!run_.SetupEnabled()) return;
  if (Services().ExecuteSetup(TfrmSetup::pgGeneral)) {
    // The image patterns may have changed.
    shellList_->Refilter();
  }
}

// ---------------------------------------------------------------------------
// Hand-over file

void TfrmMain::ReadShellExtensionRequest() {
  // With no hand-over lines, the list and tree stay as they are.
  const std::vector<std::string> lines = TakeHandOverLines(HandOverFileName());
  if (lines.empty()) return;
  // For each folder the plan needs, this callback moves the tree there and returns its image
  // files; plan.Folder, when set, is where the tree ends.
  const THandOverPlan plan = PlanHandOver(lines, ConvFiles(), [this](const std::string& folder) {
    ShellTreeGotoPath(*Browse.tvwPath, folder);
    return FolderImageFiles(folder);
  });
  AppendConvFiles(plan.Added);
  if (!plan.Folder.empty()) ShellTreeGotoPath(*Browse.tvwPath, plan.Folder);
  // The first entry of the list is selected, focused and previewed, whether or not it came from
  // the hand-over.
  if (Browse.lvwConvFile->topLevelItemCount() > 0) {
    QTreeWidgetItem* first = Browse.lvwConvFile->topLevelItem(0);
    Browse.lvwConvFile->setCurrentItem(first);
    Browse.lvwConvFile->setFocus();
    ShowPreview(vmConvList, first->text(0).toStdString());
  }
  UpdateFileSummary();
}
