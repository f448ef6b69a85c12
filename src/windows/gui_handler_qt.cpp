/*
 * Supplies the Qt side of the program's message boxes, message pump, clipboard, fonts and desktop
 * hand-over, and decides which window a message box sits on. ShowMsg builds a QMessageBox from the
 * kind's style and parents it through MessageBoxParent: a visible modal widget, else the visible
 * owner set by TMessageBoxOwner, else the active window. It then widens the box so its caption
 * fits, runs it through ExecAndGiveFocusBack and maps the clicked button to an id code. BoxOwner
 * is one static slot shared by every TMessageBoxOwner, each of which saves and restores it.
 */
#include "windows/gui_handler_qt.h"

#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QDialog>
#include <QDesktopServices>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QSpacerItem>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cctype>

#include "skin/skin_manager.h"

namespace {

// Information, and any value the switch does not name, shows the Information icon.
QMessageBox::Icon IconOf(TMsgIcon icon) {
  switch (icon) {
    case TMsgIcon::Error:
      return QMessageBox::Critical;
    case TMsgIcon::Warning:
      return QMessageBox::Warning;
    case TMsgIcon::Question:
      return QMessageBox::Question;
    case TMsgIcon::Information:
      break;
  }
  return QMessageBox::Information;
}

bool HasScheme(const std::string& text) {
  // "scheme:" of two or more letters (a single letter would be a drive).
  std::size_t i = 0;
  while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' ||
                             text[i] == '-' || text[i] == '.')) {
    ++i;
  }
  return i >= 2 && i < text.size() && text[i] == ':' && std::isalpha(static_cast<unsigned char>(text[0]));
}

// Room a title bar takes besides its caption: the window's icon and its
// buttons.
constexpr int kTitleBarExtra = 160;

// A short message must not cut its caption: the box is made at least as
// wide as the caption needs in the title-bar font, or beside the skin's
// title buttons when the box is skinned (within the screen).
void KeepCaptionVisible(QMessageBox& box) {
  // Only a box laid out on a grid gets the extra width; with any other layout it keeps its own
  // size.
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  // QApplication::font with that class name gives the font the application sets for MDI subwindow
  // title bars, used here as the title-bar font.
  const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
  // Polishing skins the box, so that its frame can be asked.
  box.ensurePolished();
  // Example: a caption 240 pixels wide needs 400, unless the skinned caption needs more room.
  int width = std::max(metrics.horizontalAdvance(box.windowTitle()) + kTitleBarExtra, SkinCaptionClientWidth(&box));
  // Capped at nine tenths of the screen's available width: on a 1920-pixel screen at most 1728.
  if (const QScreen* screen = box.screen()) width = std::min(width, screen->availableGeometry().width() * 9 / 10);
  // A zero-height spacer in a new bottom row spanning every column sets the box's minimum width
  // without adding height.
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                grid->columnCount());
}

// A QPointer, so an owner window that has been destroyed reads as null and falls through to the
// active window.
QPointer<QWidget>& BoxOwner() {
  static QPointer<QWidget> owner;
  return owner;
}

}  // namespace

// The owner in place is saved before this one replaces it, and the destructor restores it, so
// owners unwind in reverse order of creation.
TMessageBoxOwner::TMessageBoxOwner(QWidget* window) : previous_(BoxOwner()) { BoxOwner() = window; }

TMessageBoxOwner::~TMessageBoxOwner() { BoxOwner() = previous_; }

QWidget* MessageBoxParent() {
  if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible()) return modal;
  if (QWidget* owner = BoxOwner(); owner != nullptr && owner->isVisible()) return owner;
  return QApplication::activeWindow();
}

void GiveFocusBack(QWidget* window) {
  if (window == nullptr || !window->isVisible()) return;
  window->raise();
  window->activateWindow();
}

int ExecAndGiveFocusBack(QDialog& dialog) {
  // Taken before exec as a QPointer: if the opener is deleted while the dialog runs, GiveFocusBack
  // receives null and does nothing.
  const QPointer<QWidget> opener =
      dialog.parentWidget() != nullptr ? dialog.parentWidget()->window() : QApplication::activeWindow();
  const int result = dialog.exec();
  GiveFocusBack(opener);
  return result;
}

int TQtGuiHandler::ShowMsg(const std::string& text, TMsgKind kind, const std::string& caption) {
  const TMsgStyle style = MsgStyleOfKind(kind);
  // Without a QApplication no box can be shown, so the kind's default answer is returned at once.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return style.DefaultAnswer;

  QMessageBox box(IconOf(style.Icon), QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::NoButton, MessageBoxParent());
  switch (style.Buttons) {
    case TMsgButtons::OK:
      box.setStandardButtons(QMessageBox::Ok);
      box.setEscapeButton(QMessageBox::Ok);
      break;
    case TMsgButtons::OKCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Ok);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
    case TMsgButtons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      box.setEscapeButton(QMessageBox::No);
      break;
  }
  KeepCaptionVisible(box);
  ExecAndGiveFocusBack(box);
  QAbstractButton* clicked = box.clickedButton();
  // Closing the box without a button (no clicked button), or a button outside the four, gives the
  // kind's default answer.
  switch (clicked ? box.standardButton(clicked) : QMessageBox::NoButton) {
    case QMessageBox::Ok:
      return idOK;
    case QMessageBox::Cancel:
      return idCancel;
    case QMessageBox::Yes:
      return idYes;
    case QMessageBox::No:
      return idNo;
    default:
      return style.DefaultAnswer;
  }
}

void TQtGuiHandler::ProcessMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool TQtGuiHandler::SetClipboard(const std::vector<TClipboardFormat>& formats) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  // One QMimeData carries every format, so the clipboard offers them all at once; a later format
  // with the same MIME type replaces an earlier one.
  auto* data = new QMimeData;
  for (const TClipboardFormat& f : formats) {
    data->setData(QString::fromStdString(f.MimeType),
                  QByteArray(f.Data.data(), static_cast<qsizetype>(f.Data.size())));
  }
  clipboard->setMimeData(data);  // the clipboard owns it now
  return true;
}

void TQtGuiHandler::ApplyFont(void* form, const TFontChoice& font) {
  auto* widget = static_cast<QWidget*>(form);
  if (!widget) return;
  QStringList families;
  for (const std::string& f : font.Families) families << QString::fromStdString(f);
  QFont f = widget->font();
  f.setFamilies(families);
  // A point size of zero or less keeps the widget's current size; only the families change.
  if (font.PointSize > 0) f.setPointSize(font.PointSize);
  widget->setFont(f);
}

bool TQtGuiHandler::OpenWithDesktop(const std::string& pathOrUrl) {
  if (pathOrUrl.empty()) return false;
  const QUrl url = HasScheme(pathOrUrl) ? QUrl(QString::fromStdString(pathOrUrl))
                                        : QUrl::fromLocalFile(QString::fromStdString(pathOrUrl));
  return url.isValid() && QDesktopServices::openUrl(url);
}

TQtGuiHandler& InstallGuiHandler() {
  // A function-local static: every call registers the same object again and returns it.
  static TQtGuiHandler handler;
  SetGuiHandler(&handler);
  return handler;
}
