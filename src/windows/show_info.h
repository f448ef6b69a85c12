#pragma once
// The batch log window: the lines of the last run, which can be saved as
// a text file.

#include <QDialog>

#include <string>
#include <utility>
#include <vector>

#include "core/strings.h"

class QPlainTextEdit;
class QToolBar;
class QToolButton;

// A file-dialog filter of "title|patterns|title|patterns..." as pairs.
std::vector<std::pair<std::string, std::string>> ParseDialogFilter(const std::string& filter);
// The same filter as a file dialog's name filters, "text (patterns)", each
// text shown once: a title that ends in its patterns in brackets already
// ("Mark file(*.spm)") is taken as it is.
std::vector<std::string> DialogNameFilters(const std::string& filter);
// The filter of the log's save dialog.
extern const char* const LogSaveFilter;
// The default extension of the log's save dialog for the chosen file type
// (counted from 1): "txt", "log", and none for all files.
std::string LogDefaultExt(int filterIndex);

// The log window's controls: the tool bar with Save and Close, and the
// lines.
struct TShowInfoControls {
  QToolBar* tbrMain = nullptr;
  QToolButton* tbSave = nullptr;
  QToolButton* tbExit = nullptr;
  QPlainTextEdit* edtInfo = nullptr;
};

class TfrmShowInfo : public QDialog {
  Q_OBJECT

 public:
  // Shows the lines modally.
  static void Execute(const TStringList& lines);

  explicit TfrmShowInfo(QWidget* owner = nullptr);

  void SetLines(const TStringList& lines);
  // The memo's lines, which the user can select but not change.
  TStringList Lines() const;

  // The controls, under the names the tests use.
  TShowInfoControls Controls;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ApplyLanguage();
  void tbSaveClick();
};
