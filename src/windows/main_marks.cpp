// The main window's marks and layers: the mark list read from the mark
// folder, the checked marks as layers, the commands on marks (new, edit,
// delete, import, export) and on layers (order, clear, drop).

#include <QListWidget>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidget>

#include <set>
#include <string>
#include <vector>

#include "app/messages.h"
#include "app/routines.h"
#include "app/settings.h"
#include "core/files.h"
#include "imaging/mark.h"
#include "windows/copy_files.h"
#include "windows/form_support.h"
#include "windows/main_form.h"

namespace {

// Converts a std::string to QString; QString::fromStdString reads the bytes as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Reads the list back row by row as name and check pairs, in list order, so a later SetMarks with
// the same vector rebuilds the same list.
std::vector<TMarkEntry> TfrmMain::MarkEntries() const {
  std::vector<TMarkEntry> marks;
  for (int i = 0; i < Marks.chkMark->count(); ++i) {
    const QListWidgetItem* item = Marks.chkMark->item(i);
    marks.push_back({item->text().toStdString(), item->checkState() == Qt::Checked});
  }
  return marks;
}

// Rebuilds the list under a signal blocker, so the new items and their check states emit no list
// signals. The current row is kept by index, not by name: if row 3 was current and only 2 marks
// come in, no row is made current.
void TfrmMain::SetMarks(const std::vector<TMarkEntry>& marks) {
  const QSignalBlocker blocker(Marks.chkMark);
  const int current = Marks.chkMark->currentRow();
  Marks.chkMark->clear();
  for (const TMarkEntry& mark : marks) {
    auto* item = new QListWidgetItem(Q(mark.Name), Marks.chkMark);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(mark.Checked ? Qt::Checked : Qt::Unchecked);
  }
  if (current >= 0 && current < Marks.chkMark->count()) Marks.chkMark->setCurrentRow(current);
}

// Each top-level row gives one layer: the name in column 0 and whether the row is selected.
TLayerList TfrmMain::Layers() const {
  TLayerList layers;
  for (int i = 0; i < Marks.lvwSelectMark->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = Marks.lvwSelectMark->topLevelItem(i);
    layers.Items.push_back({item->text(0).toStdString(), item->isSelected()});
  }
  return layers;
}

// Drop is turned off on every item so nothing can be dropped onto a row; reordering goes through
// lvwSelectMarkDragDrop.
void TfrmMain::SetLayers(const TLayerList& layers) {
  const QSignalBlocker blocker(Marks.lvwSelectMark);
  Marks.lvwSelectMark->clear();
  for (const TLayerItem& layer : layers.Items) {
    auto* item = new QTreeWidgetItem(Marks.lvwSelectMark);
    item->setText(0, Q(layer.Name));
    item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
    item->setSelected(layer.Selected);
  }
}

// Layer names for which GetMarkFileName returns an empty string are left out, so the result can be
// shorter than the layer list.
std::vector<std::string> TfrmMain::LayerMarkFiles() const {
  std::vector<std::string> files;
  for (const std::string& name : Layers().NamesBottomFirst()) {
    const std::string file = GetMarkFileName(name);
    if (!file.empty()) files.push_back(file);
  }
  return files;
}

// An empty name means no row is current; every mark command below returns early on it.
std::string TfrmMain::CurrentMarkName() const {
  const QListWidgetItem* item = Marks.chkMark->currentItem();
  return item != nullptr ? item->text().toStdString() : std::string();
}

// Checks are carried over by name. For example, if A and B were checked and the folder now holds A
// and C, then A stays checked, C comes in unchecked and B is gone.
void TfrmMain::RefreshMarkList() {
  std::set<std::string> checked;
  for (const TMarkEntry& mark : MarkEntries()) {
    if (mark.Checked) checked.insert(mark.Name);
  }
  std::vector<TMarkEntry> marks;
  for (const std::string& name : MarkNamesInFolder(ProgramInfo().GetMarkDir())) {
    marks.push_back({name, checked.count(name) > 0});
  }
  {
    // This blocker also covers setCurrentRow(0), which SetMarks' own blocker does not.
    const QSignalBlocker blocker(Marks.chkMark);
    SetMarks(marks);
    if (Marks.chkMark->count() > 0) Marks.chkMark->setCurrentRow(0);
  }
  // Marks gone from the folder take their layers with them.
  const TLayerList before = Layers();
  SyncLayers(true);
  // The preview is redrawn only when removing layers actually changed the list.
  if (!(Layers().Items == before.Items)) {
    UpdatePreview();
    LayoutPreview();
  }
}

// Sets every row with that name. Signals are not blocked here, unlike in SetMarks.
void TfrmMain::SetMarkChecked(const std::string& name, bool checked) {
  for (int i = 0; i < Marks.chkMark->count(); ++i) {
    QListWidgetItem* item = Marks.chkMark->item(i);
    if (item->text().toStdString() == name) item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  }
}

void TfrmMain::chkMarkClickCheck() {
  SyncLayers(true);
  UpdatePreview();
  LayoutPreview();
}

// With true, the layers are brought in line with the checks; with false, the checks are brought in
// line with the layers.
void TfrmMain::SyncLayers(bool fromChecks) {
  if (fromChecks) {
    TLayerList layers = Layers();
    SyncLayersFromChecks(MarkEntries(), layers);
    SetLayers(layers);
  } else {
    std::vector<TMarkEntry> marks = MarkEntries();
    SyncChecksFromLayers(marks, Layers());
    SetMarks(marks);
  }
}

void TfrmMain::mnuNewmarkClick() {
  if (Services().ExecuteMarkEditor(false, std::string())) RefreshMarkList();
}

void TfrmMain::mnuEditmarkClick() {
  const std::string name = CurrentMarkName();
  if (name.empty()) return;
  // A cancelled editor leaves the list and the preview untouched.
  if (!Services().ExecuteMarkEditor(true, name)) return;
  // The edited mark may be a layer of the preview, or have a new name.
  UpdatePreview();
  LayoutPreview();
  RefreshMarkList();
}

void TfrmMain::miDelMarkClick() {
  const std::string name = CurrentMarkName();
  if (name.empty()) return;
  if (ShowMsg(GetMessageText(msg::AskDeleteMark), mkQuestion, SystemMessageCaption) != idYes) return;
  const std::string file = GetMarkFileName(name);
  if (!file.empty()) DeleteFile(file);
  // The preview is redrawn even when RefreshMarkList already redrew it, because it only does so
  // when the layers changed.
  RefreshMarkList();
  SyncLayers(true);
  UpdatePreview();
  LayoutPreview();
}

void TfrmMain::miInportMarkClick() {
  const std::vector<std::string> files = Services().ChooseMarkFiles(this);
  if (!files.empty()) {
    const std::string folder = ProgramInfo().GetMarkDir();
    // The mark folder is created if needed before copying into it.
    ForceDirectories(folder);
    TStringList list;
    for (const std::string& file : files) list.Add(file);
    CopyFilesTo(list, folder, Services().QueryOverwrite);
  }
  // Runs even when no file was chosen, so the command also rereads the folder.
  RefreshMarkList();
}

void TfrmMain::miExportMarkClick() {
  const std::string name = CurrentMarkName();
  if (name.empty()) return;
  std::string folder;
  // The folder is asked for before the mark's file is looked up, so an unresolved name ends the
  // command only after the folder dialog.
  if (!Services().SelectFolder(folder)) return;
  const std::string file = GetMarkFileName(name);
  if (file.empty()) return;
  TStringList list;
  list.Add(file);
  CopyFilesTo(list, folder, Services().QueryOverwrite);
}

void TfrmMain::mnuRefreshMarkClick() { RefreshMarkList(); }

void TfrmMain::btnClearClick() {
  TLayerList layers = Layers();
  DeleteSelectedLayers(layers);
  SetLayers(layers);
  // After the selected layers are removed, the checks are updated from the remaining layers.
  SyncLayers(false);
  UpdatePreview();
  LayoutPreview();
}

void TfrmMain::btnClearAllClick() {
  SetLayers(TLayerList());
  std::vector<TMarkEntry> marks = MarkEntries();
  // Every mark is unchecked, matching the now empty layer list, without going through SyncLayers.
  for (TMarkEntry& mark : marks) mark.Checked = false;
  SetMarks(marks);
  UpdatePreview();
  LayoutPreview();
}

void TfrmMain::btnUpClick() {
  TLayerList layers = Layers();
  // -1 moves the selected layers one place toward the first row; btnDownClick passes 1 for the
  // other way.
  MoveSelectedLayers(layers, -1);
  SetLayers(layers);
  UpdatePreview();
  LayoutPreview();
}

void TfrmMain::btnDownClick() {
  TLayerList layers = Layers();
  MoveSelectedLayers(layers, 1);
  SetLayers(layers);
  UpdatePreview();
  LayoutPreview();
}

void TfrmMain::lvwSelectMarkDragDrop(const QPoint& pos) {
  QTreeWidgetItem* target = Marks.lvwSelectMark->itemAt(pos);
  // A drop on empty space, or one that DropSelectedLayers refuses, changes nothing.
  if (target == nullptr) return;
  TLayerList layers = Layers();
  if (!DropSelectedLayers(layers, Marks.lvwSelectMark->indexOfTopLevelItem(target))) return;
  SetLayers(layers);
  UpdatePreview();
  LayoutPreview();
}

void TfrmMain::SpeedButton3Click() {
  Marks.pnlmark->setVisible(!Marks.pnlmark->isVisible());
  // The button's checked state follows the panel's visibility after the toggle rather than its own
  // click state.
  Marks.SpeedButton3->setChecked(Marks.pnlmark->isVisible());
}

void TfrmMain::SpeedButton4Click() {
  Marks.pnlSelectModel->setVisible(!Marks.pnlSelectModel->isVisible());
  Marks.SpeedButton4->setChecked(Marks.pnlSelectModel->isVisible());
}
