/*
 * Shows the lines of a run in a modal dialog with a read-only text box under a tool bar of Save
 * and Close, and saves them as a text file. Execute builds the form over the modal owner, fills it
 * through SetLines and runs it. Save goes through Guarded to tbSaveClick, which prepares a save
 * dialog from LogSaveFilter and LogDefaultExt, asks before replacing a file and writes Lines()
 * back out. ParseDialogFilter and DialogNameFilters turn the "title|patterns" strings into pairs
 * and into Qt name filters. The texts come from the message table at construction and again each
 * time the window shows.
 */
#include "windows/show_info.h"

#include <QFileDialog>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/messages.h"
#include "core/files.h"
#include "core/streams.h"
#include "windows/form_support.h"
#include "windows/gui_handler_qt.h"
#include "windows/shared_commands.h"

// Its three types are numbered 1, 2 and 3 in this order, the numbers LogDefaultExt answers for, so
// reordering one means reordering the other.
const char* const LogSaveFilter = "Text File(*.txt)|*.txt|Log File(*.log)|*.log|All File(*.*)|*.*";

// Splits at every bar, then pairs the fields; an empty filter gives one empty field and so no
// pair, and LogSaveFilter gives six fields and three pairs.
std::vector<std::pair<std::string, std::string>> ParseDialogFilter(const std::string& filter) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = filter.find('|', start);
    fields.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  // Only whole pairs are taken: with five fields i runs 0 and 2, and the fifth field is dropped.
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) pairs.emplace_back(fields[i], fields[i + 1]);
  return pairs;
}

// For "JPEG" with "*.jpg" the name is "JPEG (*.jpg)"; for "Text File(*.txt)" with "*.txt" the
// title already ends in "(*.txt)" and is used unchanged.
std::vector<std::string> DialogNameFilters(const std::string& filter) {
  std::vector<std::string> names;
  for (const auto& [title, patterns] : ParseDialogFilter(filter)) {
    const std::string bracketed = "(" + patterns + ")";
    // The length test comes first because compare with a start past the title's end would throw
    // std::out_of_range.
    const bool shown = title.size() >= bracketed.size() &&
                       title.compare(title.size() - bracketed.size(), bracketed.size(), bracketed) == 0;
    names.push_back(shown ? title : title + " " + bracketed);
  }
  return names;
}

// Numbers outside 1 and 2, the third type "All File" included, give an empty extension, so nothing
// is appended to the typed name.
std::string LogDefaultExt(int filterIndex) {
  switch (filterIndex) {
    case 1:
      return "txt";
    case 2:
      return "log";
    default:
      return std::string();
  }
}

// ---------------------------------------------------------------------------

void TfrmShowInfo::Execute(const TStringList& lines) {
  TfrmShowInfo form(ModalOwner());
  form.SetLines(lines);
  ExecAndGiveFocusBack(form);
}

namespace {

// The tool bar sits on top and the text box takes all the height left (stretch 1), with no margins
// or spacing between them.
void BuildShowInfo(QDialog* form, TShowInfoControls& c) {
  c.tbrMain = NewNamed<QToolBar>(form, "tbrMain");
  c.tbrMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  c.tbrMain->setMovable(false);
  c.tbSave = NewNamed<QToolButton>(c.tbrMain, "tbSave");
  c.tbSave->setIcon(form->style()->standardIcon(QStyle::SP_DialogSaveButton, nullptr, form));
  c.tbExit = NewNamed<QToolButton>(c.tbrMain, "tbExit");
  c.tbExit->setIcon(form->style()->standardIcon(QStyle::SP_DialogCloseButton, nullptr, form));
  for (QToolButton* b : {c.tbSave, c.tbExit}) {
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    c.tbrMain->addWidget(b);
  }

  c.edtInfo = NewNamed<QPlainTextEdit>(form, "edtInfo");
  // No wrapping, with both scroll bars always shown, keeps each log line on one row of the box.
  c.edtInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The log tells what the run did: a saved log holds exactly that, so it
  // can be selected and copied but never typed into.
  c.edtInfo->setReadOnly(true);
  c.edtInfo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  c.edtInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  c.edtInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  auto* layout = new QVBoxLayout(form);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(c.tbrMain);
  layout->addWidget(c.edtInfo, 1);
}

}  // namespace

TfrmShowInfo::TfrmShowInfo(QWidget* owner) : QDialog(owner) {
  setObjectName("frmShowInfo");
  setSizeGripEnabled(true);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  BuildShowInfo(this, Controls);

  // Through Guarded, an exception from the save, such as a failed write, is caught there instead
  // of leaving the slot.
  connect(Controls.tbSave, &QToolButton::clicked, this, [this] { Guarded([this] { tbSaveClick(); }); });
  connect(Controls.tbExit, &QToolButton::clicked, this, &QDialog::reject);

  // The font is set before the texts, so the first sizing of the buttons already uses it.
  ApplyLanguageFont(static_cast<QWidget*>(this));
  ApplyLanguage();
  resize(566, 400);
}

void TfrmShowInfo::ApplyLanguage() {
  setWindowTitle(MessageText(msg::LogWindowCaption));
  Controls.tbSave->setText(MessageText(msg::ButtonSave));
  Controls.tbExit->setText(MessageText(msg::ButtonClose));
}

// The texts are set again on every show, so a language chosen after construction is shown.
void TfrmShowInfo::showEvent(QShowEvent* event) {
  Guarded([this] { ApplyLanguage(); });
  QDialog::showEvent(event);
}

void TfrmShowInfo::SetLines(const TStringList& lines) {
  QStringList text;
  // Joined with LF, {"a","b"} becomes "a\nb", which Lines splits back into {"a","b"}.
  for (const std::string& line : lines) text << QString::fromStdString(line);
  Controls.edtInfo->setPlainText(text.join('\n'));
}

TStringList TfrmShowInfo::Lines() const {
  TStringList lines;
  const QString text = Controls.edtInfo->toPlainText();
  // An empty box gives no lines rather than one empty line, which splitting "" would give; so
  // SetLines({""}) reads back as no lines.
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split('\n')) lines.Add(line.toStdString());
  return lines;
}

void TfrmShowInfo::tbSaveClick() {
  QFileDialog dialog(this);
  PrepareSaveDialog(dialog, "sdSave", LogSaveFilter, LogDefaultExt);
  // A cancelled dialog, or one that gives no file, leaves everything unchanged.
  if (ExecAndGiveFocusBack(dialog) != QDialog::Accepted) return;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return;
  const std::string fileName = chosen.front().toStdString();
  // The save dialog does not confirm overwriting itself; any answer but idYes keeps the existing
  // file.
  if (FileExists(fileName) && ShowMsg(GetMessageText(msg::AskReplaceFile), mkQuestion, SystemMessageCaption) != idYes) return;
  // Lines end with LF alone, as text files do on this platform. Written
  // to a temporary file and renamed, so a failed save keeps the old file;
  // the failure itself is shown by the guard.
  std::string text;
  // Every line, the last one included, gets its LF: {"a","b"} is written as "a\nb\n".
  for (const std::string& line : Lines()) text.append(line).append(1, '\n');
  WriteFileAtomic(fileName, text);
}
