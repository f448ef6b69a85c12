/*
 * Asks whether one file may be replaced and returns one of four answers: yes, no, yes to all or no
 * to all. QueryOverwrite builds a TfrmQueryOver under the modal owner, puts the question text in
 * its label, runs it modally and then reads Answer(). Each button calls Answered through Guarded;
 * Answered stores its answer and accepts the dialog. answer_ starts as owNo, so any other way of
 * closing yields No. Every show sets the button captions again and then fixes the window size from
 * the layout's size hint.
 */
#include "windows/query_over.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/messages.h"
#include "windows/form_support.h"
#include "windows/gui_handler_qt.h"
#include "windows/path_labels.h"

namespace {

void BuildQueryOver(QDialog* form, TQueryOverControls& c) {
  c.imgIcon = NewNamed<QLabel>(form, "imgIcon");
  // The icon is drawn at the style's message-box icon size, so it matches the look of the
  // platform's standard message boxes.
  const int iconSize = form->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, form);
  c.imgIcon->setPixmap(
      form->style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, form).pixmap(iconSize, iconSize));
  c.imgIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  // The question names the file: a long path is broken into lines
  // rather than widening the window.
  c.lblTitle = NewNamed<TWrappedLabel>(form, "lblTitle");
  c.lblTitle->setWordWrap(true);
  c.lblTitle->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  c.lblTitle->setMinimumSize(337, 89);
  // Plain text, so characters in a file name that look like markup are shown literally instead of
  // being read as rich text.
  c.lblTitle->setTextFormat(Qt::PlainText);

  c.btnYes = NewNamed<QPushButton>(form, "btnYes");
  c.btnNo = NewNamed<QPushButton>(form, "btnNo");
  c.btnAllYes = NewNamed<QPushButton>(form, "btnAllYes");
  c.btnAllNo = NewNamed<QPushButton>(form, "btnAllNo");
  // Enter must never replace a file (often the user's original): No is
  // the default button and has the focus when the question comes up.
  c.btnNo->setDefault(true);

  auto* top = new QHBoxLayout;
  top->addWidget(c.imgIcon);
  top->addWidget(c.lblTitle, 1);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {c.btnYes, c.btnNo, c.btnAllYes, c.btnAllNo}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(form);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);
}

}  // namespace

TfrmQueryOver::TfrmQueryOver(QWidget* owner) : QDialog(owner) {
  setObjectName("frmQueryOver");
  // A fixed-size dialog with only a title and a close button; there is no minimize or maximize
  // control.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(ApplicationTitle());
  BuildQueryOver(this, Controls);

  // Each button passes its own answer to Answered, which also ends the modal loop, so exec returns
  // with answer_ already set.
  connect(Controls.btnYes, &QPushButton::clicked, this, [this] { Guarded([this] { Answered(owYes); }); });
  connect(Controls.btnNo, &QPushButton::clicked, this, [this] { Guarded([this] { Answered(owNo); }); });
  connect(Controls.btnAllYes, &QPushButton::clicked, this, [this] { Guarded([this] { Answered(owAllYes); }); });
  connect(Controls.btnAllNo, &QPushButton::clicked, this, [this] { Guarded([this] { Answered(owAllNo); }); });

  ApplyLanguageFont(static_cast<QWidget*>(this));
  ApplyLanguage();
  // Starting size only; showEvent later fixes the size at this value or larger.
  resize(389, 134);
}

void TfrmQueryOver::SetText(const std::string& text) { Controls.lblTitle->setText(QString::fromStdString(text)); }

void TfrmQueryOver::ApplyLanguage() {
  Controls.btnYes->setText(MessageTextOr(msg::OverwriteYes, "&Yes"));
  Controls.btnNo->setText(MessageTextOr(msg::OverwriteNo, "&No"));
  Controls.btnAllYes->setText(MessageTextOr(msg::OverwriteAllYes, "&All Yes"));
  Controls.btnAllNo->setText(MessageTextOr(msg::OverwriteAllNo, "All N&o"));
}

void TfrmQueryOver::showEvent(QShowEvent* event) {
  Guarded([this] {
    // Captions are set again on each show, so a language change made after construction is in
    // place before the size is worked out.
    ApplyLanguage();
    // Fixed size: the designed one, or larger when the texts need it.
    setFixedSize(sizeHint().expandedTo(QSize(389, 134)));
  });
  QDialog::showEvent(event);
  // Focus is given after the base handler has run, so No holds it once the dialog is on screen.
  Controls.btnNo->setFocus(Qt::OtherFocusReason);
}

void TfrmQueryOver::Answered(TOverwriteAnswer answer) {
  // Stored before accept so that Answer() returns it as soon as exec comes back.
  answer_ = answer;
  accept();
}

TOverwriteAnswer QueryOverwrite(const std::string& text) {
  TfrmQueryOver form(ModalOwner());
  form.SetText(text);
  ExecAndGiveFocusBack(form);
  // owNo unless a button was pressed, because closing the window leaves answer_ at its first
  // value.
  return form.Answer();
}
