// The mark editor's marked sample: the sample picture, the preview built
// from it (or from the checkerboard) through the mark set's own drawing,
// the read-outs and colour picking on it, dragging the mark with the
// mouse, and the commands on the sample.

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

#include <optional>
#include <string>

#include "app/messages.h"
#include "app/routines.h"
#include "app/settings.h"
#include "core/files.h"
#include "imaging/process.h"
#include "windows/form_support.h"
#include "windows/gl_panel.h"
#include "windows/image_convert.h"
#include "windows/mark_editor/mark_editor.h"
#include "windows/mark_editor/mark_editor_widgets.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

void SetLabelColor(QLabel* label, TColor back, TColor font) {
  QPalette p = label->palette();
  p.setColor(QPalette::Window, ToQColor(back));
  p.setColor(QPalette::WindowText, ToQColor(font));
  label->setPalette(p);
  label->setAutoFillBackground(true);
}

}  // namespace

// The sample counts only while the box names the very file last loaded, that load gave a picture,
// and the file is still there. Clearing the box, or naming a file that would not load, therefore
// falls back to the checkerboard, even though sample_ may still hold an older picture.
bool TfrmMakeMark::SampleInUse() const {
  const std::string name = Sample.edtPreviewFile->text().toStdString();
  return !name.empty() && name == sampleName_ && !sample_.Empty() && FileExists(name);
}

// Without a chooser service, or when the choice is cancelled, nothing changes. The chosen file's
// folder becomes the starting folder for the next choice.
void TfrmMakeMark::SpeedButton3Click() {
  const TMakeMarkServices& services = Services();
  if (!services.ChoosePicture) return;
  TProgramInfo& settings = ProgramInfo();
  const std::optional<std::string> file = services.ChoosePicture(this, std::string(), settings.DefaultPreviewPath);
  if (!file) return;
  settings.DefaultPreviewPath = ExtractFilePathSlash(*file);
  Sample.edtPreviewFile->setText(Q(*file));
}

void TfrmMakeMark::edtPreviewFileChange() {
  const std::string name = Sample.edtPreviewFile->text().toStdString();
  // An empty or missing name leaves sample_ and sampleName_ as they were; SampleInUse then rejects
  // them because the name no longer matches.
  if (!name.empty() && FileExists(name)) {
    // A sample that does not load is left out, as previews do.
    sample_ = LoadPicture(name, true, true);
    sampleName_ = sample_.Empty() ? std::string() : name;
  }
  RefreshPreview();
}

void TfrmMakeMark::sbClearClick() {
  Sample.edtPreviewFile->clear();
  RefreshPreview();
}

// Requests are gathered rather than built at once: each call only raises the flag and restarts the
// timer. A burst of changes, such as typing or each step of a drag, ends in a single build when
// the timer fires.
void TfrmMakeMark::RefreshPreview() {
  if (!ready_) return;
  previewPending_ = true;
  refreshTimer_->start();
}

// Stopping the timer first means a direct call is not followed by a second, redundant build when
// the timer fires.
void TfrmMakeMark::ProcessPendingRefresh() {
  refreshTimer_->stop();
  if (!ready_) {
    // While the form is not ready, pending work is dropped so that it cannot run later on stale
    // state.
    markImagePending_ = previewPending_ = false;
    return;
  }
  // The mark image is rebuilt before the preview, which draws markPicture_ into the composite.
  if (markImagePending_) BuildMarkImage();
  if (previewPending_) {
    previewPending_ = false;
    BuildPreview();
    PaintPreview();
  }
}

void TfrmMakeMark::BuildPreview() {
  if (!ready_) return;
  // The preview takes every number at its nearest bound; the boxes keep
  // what is being typed until the typing ends.
  TMarkOptions options = FormOptions();
  // Invalid options return before anything is cleared, so the last composite and its message stay
  // on show.
  if (!::ValidateOptions(options)) return;
  ++builds_;
  const bool haveSample = SampleInUse();
  const TCompositePlan plan = PlanComposite(options.Has(mfResizeSource),
                                            TPoint{static_cast<int>(NumberValue(options, nfSourceWidth)),
                                                   static_cast<int>(NumberValue(options, nfSourceHeight))},
                                            haveSample, TPoint{sample_.Width(), sample_.Height()},
                                            TPoint{Sample.pnlPreview->width(), Sample.pnlPreview->height()});
  TBitmap& composite = renderer_.Composite;
  Sample.lblPreviewMessage->clear();
  composite = TBitmap();
  composite.SetPixelFormat(pf24bit);
  // A plan that does not fit leaves an empty 24-bit composite, and the panel shows the message in
  // its place.
  if (!plan.Fits) {
    Sample.lblPreviewMessage->setText(MessageText(msg::PreviewTooLarge));
    return;
  }
  try {
    if (plan.UseSample) {
      composite = sample_;
      composite.SetPixelFormat(pf24bit);
    } else {
      composite.SetSize(plan.Size.X, plan.Size.Y);
      DrawCheckerboard(composite);
    }
    // Layer 0 takes the current picture and the form's record on every build, so the drawing
    // always matches the form.
    markSet_.Layers[0].Picture = markPicture_;
    ::FormToMark(options, markSet_.Layers[0].Record);
    renderer_.DrawMarks(markSet_, plan.Base.X, plan.Base.Y);
  } catch (const EOutOfResources&) {
    composite = TBitmap();
    Sample.lblPreviewMessage->setText(MessageText(msg::PreviewTooLarge));
  } catch (const std::exception& e) {
    // A preview that cannot be drawn says why instead.
    composite = TBitmap();
    Sample.lblPreviewMessage->setText(Q(e.what()));
  }
}

void TfrmMakeMark::PaintPreview() {
  if (!ready_) return;
  const TBitmap& composite = renderer_.Composite;
  const QSize panel = Sample.pnlPreview->size();
  // The message label covers the whole panel and is shown only while it has text.
  Sample.lblPreviewMessage->setGeometry(0, 0, panel.width(), panel.height());
  Sample.lblPreviewMessage->setVisible(!Sample.lblPreviewMessage->text().isEmpty());
  workBitmap_ = TBitmap();
  workBitmap_.SetPixelFormat(pf24bit);
  // An empty composite yields an empty rectangle, which shrinks the GL panel and the paint box to
  // nothing.
  const TRect r = composite.Empty() ? TRect{} : PreviewRect(TPoint{panel.width(), panel.height()},
                                                            TPoint{composite.Width(), composite.Height()});
  Sample.opGL->setGeometry(r.Left, r.Top, r.Width(), r.Height());
  Sample.pbPreview->setGeometry(0, 0, r.Width(), r.Height());
  if (r.Width() > 0 && r.Height() > 0) {
    // workBitmap_ is the composite stretched to the shown size. Read-outs and colour picks on the
    // preview sample this copy, so their coordinates are in preview pixels.
    workBitmap_.SetSize(r.Width(), r.Height());
    workBitmap_.Canvas().StretchDraw(TRect{0, 0, r.Width(), r.Height()}, composite);
  }
  Sample.pbPreview->update();
}

void TfrmMakeMark::ShowPixelInfo(TPaintBox* box, int x, int y) {
  const std::optional<TPixelReadout> readout = ReadPixel(box == Mark.pbView ? viewBitmap_ : workBitmap_, x, y);
  // Without a read-out for the point, the labels keep their last values.
  if (!readout) return;
  Sample.lblColor->setText(Q(readout->ColorText));
  SetLabelColor(Sample.lblColor, readout->Color, readout->FontColor);
  Sample.lblLocate->setText(Q(readout->LocateText));
}

void TfrmMakeMark::PickColorAt(TPaintBox* box, Qt::MouseButton button, int x, int y) {
  const std::optional<TPixelReadout> readout = ReadPixel(box == Mark.pbView ? viewBitmap_ : workBitmap_, x, y);
  if (!readout) return;
  // Whether the angle is non-zero is part of the input that PickTarget uses to choose where the
  // picked colour goes.
  const bool angleSet = NumberValue(FormOptions(), nfAngle) != 0;
  switch (PickTarget(button == Qt::LeftButton, button == Qt::RightButton, angleSet, Placing.chkFlag->isChecked())) {
    case ptRotateBack:
      Placing.pnlRotateBackColor->SetColor(readout->Color);
      // The rotation back colour also takes a contrasting caption colour, so that its caption
      // stays readable.
      Placing.pnlRotateBackColor->SetFontColor(ContrastColor(readout->Color));
      break;
    case ptKeyColor:
      Placing.pnlColor->SetColor(readout->Color);
      break;
    case ptNone:
      break;
  }
  // The preview is refreshed even when no target was chosen.
  RefreshPreview();
}

void TfrmMakeMark::pbPreviewMouseDown(Qt::MouseButton button, QPoint pos) {
  if (Sample.chkDrag->isChecked() && button == Qt::LeftButton) {
    // A drag remembers both the press point and the offsets at that moment, so that each move can
    // place the mark relative to where the drag started.
    drag_.Begin(TPoint{pos.x(), pos.y()}, TPoint{Placing.edtXEX->value(), Placing.edtYEX->value()});
    return;
  }
  PickColorAt(Sample.pbPreview, button, pos.x(), pos.y());
}

void TfrmMakeMark::pbPreviewMouseMove(Qt::MouseButtons buttons, QPoint pos) {
  // The exact comparison means a move with any other button also held does not shift the mark.
  if (drag_.Active() && buttons == Qt::LeftButton) {
    const TPoint offsets = drag_.OffsetsAt(TPoint{pos.x(), pos.y()});
    {
      // Both offsets first, then one build.
      const QSignalBlocker detachedX(Placing.edtXEX);
      // The blockers are released at the end of this block, before the refresh is requested.
      const QSignalBlocker detachedY(Placing.edtYEX);
      Placing.edtXEX->setValue(offsets.X);
      Placing.edtYEX->setValue(offsets.Y);
    }
    RefreshPreview();
  }
  ShowPixelInfo(Sample.pbPreview, pos.x(), pos.y());
}

void TfrmMakeMark::pbPreviewMouseUp(Qt::MouseButton button) {
  if (button == Qt::LeftButton) drag_.End();
}

void TfrmMakeMark::chkDragClick() {
  Sample.pbPreview->setCursor(Sample.chkDrag->isChecked() ? Qt::PointingHandCursor : Qt::CrossCursor);
}

void TfrmMakeMark::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Resizes while the form is hidden, as during setup, queue no build.
  if (isVisible()) RefreshPreview();
}

bool TfrmMakeMark::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    // The event is still passed on to the base filter, so watching it does not consume it.
    Guarded([&] {
      if (watched == Sample.pnlPreview) {
        RefreshPreview();
      } else if (watched == Mark.ScrollBox1->viewport() && ready_) {
        LayoutMarkView();
      }
    });
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmMakeMark::lblSaveAsClick() {
  // With no composite there is nothing to save. An existing file is replaced only after the user
  // answers yes.
  if (renderer_.Composite.Empty()) return;
  const TMakeMarkServices& services = Services();
  if (!services.ChooseSaveName) return;
  const std::optional<std::string> file = services.ChooseSaveName(this, "sample");
  if (!file) return;
  if (FileExists(*file) &&
      ShowMsg(GetMessageText(msg::AskReplaceExisting), mkQuestion, SystemMessageCaption) != idYes) {
    return;
  }
  SaveImageFile(renderer_.Composite, *file, CurrentOutputOptions());
}

void TfrmMakeMark::tbBrowseImageClick() {
  const TMakeMarkServices& services = Services();
  // The viewer is opened only when the service exists and a composite has been drawn.
  if (services.ViewPicture && !renderer_.Composite.Empty()) services.ViewPicture(this, renderer_.Composite);
}
