#pragma once
// The overwrite question asked before a file is replaced.

#include <QDialog>

#include <string>

#include "app/routines.h"

class QLabel;
class QPushButton;

// The question's controls: its icon and text, and the four answers.
struct TQueryOverControls {
  QLabel* imgIcon = nullptr;
  QLabel* lblTitle = nullptr;
  QPushButton* btnYes = nullptr;
  QPushButton* btnNo = nullptr;
  QPushButton* btnAllYes = nullptr;
  QPushButton* btnAllNo = nullptr;
};

class TfrmQueryOver : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmQueryOver(QWidget* owner = nullptr);

  void SetText(const std::string& text);
  // The answer so far: set by the buttons, No when closed any other way.
  TOverwriteAnswer Answer() const { return answer_; }

  // The controls, under the names the tests use.
  TQueryOverControls Controls;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ApplyLanguage();
  void Answered(TOverwriteAnswer answer);

  TOverwriteAnswer answer_ = owNo;
};

// Shows the question modally with text and returns the answer.
TOverwriteAnswer QueryOverwrite(const std::string& text);
