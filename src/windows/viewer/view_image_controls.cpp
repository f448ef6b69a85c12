// The viewer's construction: its popup menu and commands, its tool bar,
// and the captions from its language table (view_image_captions.cpp).

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "app/messages.h"
#include "imaging/bitmap_ops.h"
#include "imaging/drawing.h"
#include "windows/form_support.h"
#include "windows/viewer/view_image.h"
#include "windows/viewer/view_image_captions.h"

namespace {

// The version shown after the product name at the end of the caption.
const char* const ViewerVersion = "V3.09";

// Creates an action owned by owner and names it, so that ApplyLanguage can find it by that name.
// Each trigger runs the handler through Guarded, and the handler is copied into the connection.
template <class F>
QAction* ViewerAction(QWidget* owner, const char* name, F&& handler) {
  auto* action = new QAction(owner);
  action->setObjectName(name);
  QObject::connect(action, &QAction::triggered, owner, [handler] { Guarded(handler); });
  // Shortcuts work while the popup menu is closed.
  owner->addAction(action);
  return action;
}

}  // namespace

// The actions must exist before CreateToolBar runs. Its buttons capture the action pointers from
// Popup at connect time, so an earlier call would capture null.
void TfrmViewImage::CreateMenus() {
  TViewerPopupMenu& c = Popup;
  c.PopupMenu1 = new QMenu(this);
  c.PopupMenu1->setObjectName("PopupMenu1");
  // Most commands are passed on as key presses to FormKeyDown, so the menu, the tool bar and the
  // keyboard share one path. For example, mnuZoomIn calls FormKeyDown(Qt::Key_Plus,
  // Qt::KeypadModifier).
  const auto key = [this](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return [this, k, m] { FormKeyDown(k, m); };
  };
  c.mnuNext = ViewerAction(this, "mnuNext", key(Qt::Key_PageDown));
  c.mnuPrevious = ViewerAction(this, "mnuPrevious", key(Qt::Key_PageUp));
  c.mnuSlideshow = ViewerAction(this, "mnuSlideshow", [this] { mnuSlideshowClick(); });
  c.mnuSlideshow->setCheckable(true);
  c.mnuZoomIn = ViewerAction(this, "mnuZoomIn", key(Qt::Key_Plus, Qt::KeypadModifier));
  c.mnuZoomOut = ViewerAction(this, "mnuZoomOut", key(Qt::Key_Minus, Qt::KeypadModifier));
  c.mnuZoomActual = ViewerAction(this, "mnuZoomActual", key(Qt::Key_Slash, Qt::KeypadModifier));
  c.mnuZoomBest = ViewerAction(this, "mnuZoomBest", key(Qt::Key_Asterisk, Qt::KeypadModifier));
  // Qt flips the check mark of a checkable action on trigger. ShowLocks then sets the menu and
  // tool bar checks from zoom_, so the marks always show the real lock state.
  c.mnuZoomLock = ViewerAction(this, "mnuZoomLock", [this] {
    zoom_.ToggleZoomLock();
    ShowLocks();
  });
  c.mnuZoomLock->setCheckable(true);
  c.mnuZoomLock->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  c.mnuLocationLock = ViewerAction(this, "mnuLocationLock", [this] {
    zoom_.ToggleLocationLock();
    ShowLocks();
  });
  c.mnuLocationLock->setCheckable(true);
  c.mnuReload = ViewerAction(this, "mnuReload", [this] { mnuReloadClick(); });
  c.mnuReload->setShortcut(QKeySequence(Qt::Key_F5));
  c.mnuFullScreen = ViewerAction(this, "mnuFullScreen", key(Qt::Key_F, Qt::ControlModifier));
  c.mnuFullScreen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  c.mnuFullScreen->setCheckable(true);

  // These set c.mnuEdit, c.mnuRotate and c.mnuEffect, which are added to the popup menu further
  // down, so they must run before that. Each is parented to PopupMenu1, which must already exist.
  CreateEditMenu();
  CreateRotateMenu();
  CreateEffectMenu();

  c.mnuOptions = ViewerAction(this, "mnuOptions", [this] { mnuOptionsClick(); });
  // The fixed English title and text below stay only if the caption table in ApplyLanguage has no
  // entry for these names.
  c.System1 = new QMenu(c.PopupMenu1);
  c.System1->setObjectName("System1");
  c.System1->setTitle("System");
  c.mnuDisplaypertain = ViewerAction(this, "mnuDisplaypertain", [this] { mnuDisplaypertainClick(); });
  c.mnuDisplaypertain->setCheckable(true);
  c.mnuDisplaypertain->setText("Display pertain");
  c.System1->addAction(c.mnuDisplaypertain);
  c.mnuExit = ViewerAction(this, "mnuExit", [this] { close(); });

  // The order of these calls sets the order of the items and separators in the popup menu.
  for (QAction* a : {c.mnuNext, c.mnuPrevious, c.mnuSlideshow}) c.PopupMenu1->addAction(a);
  c.PopupMenu1->addSeparator();
  for (QAction* a : {c.mnuZoomIn, c.mnuZoomOut, c.mnuZoomActual, c.mnuZoomBest, c.mnuZoomLock, c.mnuLocationLock}) {
    c.PopupMenu1->addAction(a);
  }
  c.PopupMenu1->addSeparator();
  c.PopupMenu1->addAction(c.mnuReload);
  c.PopupMenu1->addAction(c.mnuFullScreen);
  c.PopupMenu1->addMenu(c.mnuEdit);
  c.PopupMenu1->addMenu(c.mnuRotate);
  c.PopupMenu1->addMenu(c.mnuEffect);
  c.PopupMenu1->addSeparator();
  c.PopupMenu1->addAction(c.mnuOptions);
  c.PopupMenu1->addMenu(c.System1);
  c.PopupMenu1->addSeparator();
  c.PopupMenu1->addAction(c.mnuExit);
}

void TfrmViewImage::CreateToolBar() {
  TViewerToolBar& c = ToolBar;
  // Gives a text button when text is given, otherwise a style icon. The icon argument is only read
  // when text is null.
  const auto button = [this, &c](const char* name, QStyle::StandardPixmap icon, const char* text) {
    auto* b = new QToolButton(c.tbTools);
    b->setObjectName(name);
    if (text != nullptr) {
      b->setText(text);
    } else {
      b->setIcon(style()->standardIcon(icon));
    }
    b->setAutoRaise(true);
    c.tbTools->addWidget(b);
    return b;
  };
  c.tbPrevious = button("tbPrevious", QStyle::SP_ArrowBack, nullptr);
  c.tbNext = button("tbNext", QStyle::SP_ArrowForward, nullptr);
  c.tbSlideshow = button("tbSlideshow", QStyle::SP_MediaPlay, nullptr);
  c.tbSlideshow->setCheckable(true);
  c.tbTools->addSeparator();
  c.tbZoomIn = button("tbZoomIn", QStyle::SP_CustomBase, "+");
  c.tbZoomOut = button("tbZoomOut", QStyle::SP_CustomBase, "-");
  c.tbZoomActual = button("tbZoomActual", QStyle::SP_CustomBase, "1:1");
  c.tbZoomBest = button("tbZoomBest", QStyle::SP_TitleBarMaxButton, nullptr);
  c.tbZoomLock = button("tbZoomLock", QStyle::SP_CustomBase, "L");
  c.tbZoomLock->setCheckable(true);
  c.tbTools->addSeparator();
  c.tbReload = button("tbReload", QStyle::SP_BrowserReload, nullptr);
  c.tbOptions = button("tbOptions", QStyle::SP_FileDialogContentsView, nullptr);
  c.tbExit = button("tbExit", QStyle::SP_DialogCloseButton, nullptr);

  // A button has no handler of its own: it triggers the matching popup action. Buttons given a
  // TCursorButton go through ToolButtonCommand, which moves the mouse back onto the button after
  // the command, in case the window was resized under it.
  const auto connectTo = [this](QToolButton* b, QAction* action, TCursorButton cursorButton) {
    connect(b, &QToolButton::clicked, this, [this, action, cursorButton] {
      Guarded([&] {
        if (cursorButton == TCursorButton::None) {
          action->trigger();
        } else {
          ToolButtonCommand(cursorButton, [action] { action->trigger(); });
        }
      });
    });
  };
  connectTo(c.tbNext, Popup.mnuNext, TCursorButton::Next);
  connectTo(c.tbPrevious, Popup.mnuPrevious, TCursorButton::Previous);
  connectTo(c.tbZoomIn, Popup.mnuZoomIn, TCursorButton::ZoomIn);
  connectTo(c.tbZoomOut, Popup.mnuZoomOut, TCursorButton::ZoomOut);
  connectTo(c.tbZoomActual, Popup.mnuZoomActual, TCursorButton::None);
  connectTo(c.tbZoomBest, Popup.mnuZoomBest, TCursorButton::None);
  connectTo(c.tbReload, Popup.mnuReload, TCursorButton::None);
  connectTo(c.tbOptions, Popup.mnuOptions, TCursorButton::None);
  connectTo(c.tbExit, Popup.mnuExit, TCursorButton::None);
  // The slideshow button calls mnuSlideshowClick directly instead of triggering the action. That
  // call sets the check of both the action and this button from slideRunning_.
  connect(c.tbSlideshow, &QToolButton::clicked, this, [this] {
    Guarded([this] {
      // tbSlideshowClick: the cursor stays on the button while it runs.
      ToolButtonCommand(TCursorButton::Slideshow, [this] { mnuSlideshowClick(); });
      keepCursor_ = false;
    });
  });
  // Like the menu item, this toggles the lock and lets ShowLocks overwrite the check Qt just
  // flipped on the button.
  connect(c.tbZoomLock, &QToolButton::clicked, this, [this] {
    Guarded([this] {
      zoom_.ToggleZoomLock();
      ShowLocks();
    });
  });
  // Sizes the tool bar to the buttons just added.
  c.tbTools->adjustSize();
}

void TfrmViewImage::CreateEditMenu() {
  TViewerPopupMenu& c = Popup;
  c.mnuEdit = new QMenu(c.PopupMenu1);
  c.mnuEdit->setObjectName("mnuEdit");
  c.mnuCopy = ViewerAction(this, "mnuCopy", [this] { mnuCopyClick(); });
  c.mnuCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  c.mnuCopyToClip = ViewerAction(this, "mnuCopyToClip", [this] { mnuCopyToClipClick(); });
  c.mnuCopyToClip->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  c.mnuCopyFileTo = ViewerAction(this, "mnuCopyFileTo", [this] { mnuCopyFileToClick(); });
  c.mnuCopyFileTo->setShortcut(QKeySequence(Qt::Key_F4));
  c.mnuSave = ViewerAction(this, "mnuSave", [this] { mnuSaveClick(); });
  c.mnuSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  c.mnuSaveAs = ViewerAction(this, "mnuSaveAs", [this] { mnuSaveAsClick(); });
  c.mnuSaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  c.mnuDelete = ViewerAction(this, "mnuDelete", [this] { mnuDeleteClick(); });
  c.mnuDelete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
  for (QAction* a : {c.mnuCopy, c.mnuCopyToClip, c.mnuCopyFileTo, c.mnuSave, c.mnuSaveAs, c.mnuDelete})
    c.mnuEdit->addAction(a);
}

void TfrmViewImage::CreateRotateMenu() {
  TViewerPopupMenu& c = Popup;
  // Wraps a plain bitmap operation in ApplyEffect. ApplyEffect stops any GIF animation, runs the
  // operation on the unmarked picture and draws the marks again on the result.
  const auto effect = [this](void (*op)(TBitmap&)) { return [this, op] { ApplyEffect(op); }; };
  c.mnuRotate = new QMenu(c.PopupMenu1);
  c.mnuRotate->setObjectName("mnuRotate");
  c.mnuRotate90 = ViewerAction(this, "mnuRotate90", effect(RotateBitmap90));
  c.mnuRotate90->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_5));
  c.mnuRotate180 = ViewerAction(this, "mnuRotate180", effect(RotateBitmap180));
  c.mnuRotate180->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_6));
  c.mnuRotate270 = ViewerAction(this, "mnuRotate270", effect(RotateBitmap270));
  c.mnuRotate270->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_7));
  c.mnuFilpHorizontal = ViewerAction(this, "mnuFilpHorizontal", effect(FlipBitmapHorz));
  c.mnuFilpHorizontal->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
  c.mnuFilpVertical = ViewerAction(this, "mnuFilpVertical", effect(FlipBitmapVert));
  c.mnuFilpVertical->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
  for (QAction* a : {c.mnuRotate90, c.mnuRotate180, c.mnuRotate270, c.mnuFilpHorizontal, c.mnuFilpVertical}) {
    c.mnuRotate->addAction(a);
  }
}

void TfrmViewImage::CreateEffectMenu() {
  TViewerPopupMenu& c = Popup;
  const auto effect = [this](void (*op)(TBitmap&)) { return [this, op] { ApplyEffect(op); }; };
  c.mnuEffect = new QMenu(c.PopupMenu1);
  c.mnuEffect->setObjectName("mnuEffect");
  c.mnuBlur = ViewerAction(this, "mnuBlur", effect(Filter3x3));
  c.mnuBlur->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
  c.mnuSharpen = ViewerAction(this, "mnuSharpen", effect(SharpenBitmap));
  c.mnuSharpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  c.mnuGrayscale = ViewerAction(this, "mnuGrayscale", effect(ToGrayscale));
  c.mnuGrayscale->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  // The same bitmap is passed as both source and target, so the adjustment works in place. The
  // steps are fixed at +10 and -10 per use.
  const auto adjust = [this](void (*op)(TBitmap&, TBitmap&, int), int step) {
    return [this, op, step] { ApplyEffect([op, step](TBitmap& b) { op(b, b, step); }); };
  };
  c.mnuIncreaseBrightness = ViewerAction(this, "mnuIncreaseBrightness", adjust(AdjustBrightness, 10));
  c.mnuIncreaseBrightness->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
  c.mnuDiminishBrightness = ViewerAction(this, "mnuDiminishBrightness", adjust(AdjustBrightness, -10));
  c.mnuDiminishBrightness->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
  c.mnuIncreasecontrast = ViewerAction(this, "mnuIncreasecontrast", adjust(AdjustContrast, 10));
  c.mnuIncreasecontrast->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
  c.mnuDiminishcontrast = ViewerAction(this, "mnuDiminishcontrast", adjust(AdjustContrast, -10));
  c.mnuDiminishcontrast->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  for (QAction* a : {c.mnuBlur, c.mnuSharpen, c.mnuGrayscale, c.mnuIncreaseBrightness, c.mnuDiminishBrightness,
                     c.mnuIncreasecontrast, c.mnuDiminishcontrast}) {
    c.mnuEffect->addAction(a);
  }
}

// Captions are matched by objectName. A name may belong to an action (its text is set) or a
// submenu (its title is set). A name with no object gives null from value, so neither cast matches
// and it is skipped.
void TfrmViewImage::ApplyLanguage() {
  titleText_ = MessageText(msg::ProductTitle) + " " + ViewerVersion;
  const TNamedObjects controls = NamedObjectsOf(*this);
  for (const TControlCaption& c : ViewerMenuCaptions()) {
    const QString text = MessageText(c.Number);
    QObject* control = controls.value(c.Name);
    if (auto* action = qobject_cast<QAction*>(control)) action->setText(text);
    if (auto* menu = qobject_cast<QMenu*>(control)) menu->setTitle(text);
  }
  // Tool tips go only to tool buttons; other objects with a listed name are left alone.
  for (const TControlCaption& c : ViewerToolHints()) {
    if (auto* b = qobject_cast<QToolButton*>(controls.value(c.Name))) b->setToolTip(MessageText(c.Number));
  }
}

// The location lock has no tool button, so only its menu check is set.
void TfrmViewImage::ShowLocks() {
  Popup.mnuZoomLock->setChecked(zoom_.ZoomLock);
  ToolBar.tbZoomLock->setChecked(zoom_.ZoomLock);
  Popup.mnuLocationLock->setChecked(zoom_.LocationLock);
}
