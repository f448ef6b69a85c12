// The main window's construction: its menus, tool bar and controls, their
// connections, and the captions from its language table
// (main_form_captions.cpp).

#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/messages.h"
#include "windows/file_finder.h"
#include "windows/form_support.h"
#include "windows/gl_panel.h"
#include "windows/main_form.h"
#include "windows/main_form_captions.h"
#include "windows/path_labels.h"
#include "windows/shared_commands.h"
#include "windows/shell_tree.h"

namespace {

// Sets a control's visible text, trying the kinds in this order. A tool button with a default
// action is tested before the general button case, so its text goes to the action's icon text
// instead of the button. A tool button without one falls through to the button branch. An object
// of none of these kinds is left unchanged.
void SetCaption(QObject* target, const QString& text) {
  if (auto* menu = qobject_cast<QMenu*>(target)) {
    menu->setTitle(text);
  } else if (auto* action = qobject_cast<QAction*>(target)) {
    // An action's text is its menu text. Qt derives the icon text of any bound tool button from it
    // until that icon text is set on its own.
    action->setText(text);
  } else if (auto* tool = qobject_cast<QToolButton*>(target); tool && tool->defaultAction()) {
    // The button shows its command's icon text; the menu keeps the text.
    tool->defaultAction()->setIconText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(target)) {
    // Reached by plain buttons and by tool buttons that have no default action, such as
    // tbTutorial, sbGo and the row buttons under the lists.
    button->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(target)) {
    label->setText(text);
  } else if (auto* bar = qobject_cast<QToolBar*>(target)) {
    // A tool bar has no text of its own, so its caption becomes the window title Qt uses to name
    // it.
    bar->setWindowTitle(text);
  }
}

// Sets a control's tool tip. A tool button with a default action takes its tip from that action,
// so the tip is put on the action and reaches both the button and the menu item. This test must
// come before the widget branch, because a tool button is also a widget; one without an action
// ends up there.
void SetHint(QObject* target, const QString& text) {
  if (auto* tool = qobject_cast<QToolButton*>(target); tool && tool->defaultAction()) {
    tool->defaultAction()->setToolTip(text);
  } else if (auto* action = qobject_cast<QAction*>(target)) {
    // Actions that have no button, such as the popup items and the skin entries, carry their own
    // tip.
    action->setToolTip(text);
  } else if (auto* widget = qobject_cast<QWidget*>(target)) {
    widget->setToolTip(text);
  }
}

// The column of a list's panel: its caption, the list and the list's
// buttons, edge to edge.
QVBoxLayout* PanelColumn(QWidget* panel) {
  // Giving the panel as parent installs the layout on it. The caller then only adds the caption,
  // the list and the row of buttons, with no margin and 2 pixels between them.
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  return column;
}

// The caption over a list, framed as the panel's title.
QLabel* NewPanelCaption(QWidget* panel, const char* name) {
  // ApplyLanguage finds controls by name, so this name must be the one the language table uses for
  // the caption.
  auto* caption = NewNamed<QLabel>(panel, name);
  caption->setFrameShape(QFrame::StyledPanel);
  return caption;
}

// A list of one column without a tree's decoration, of which several
// items may be chosen.
void MakeFlatList(QTreeWidget* list, const char* name) {
  // The name is set here rather than at construction, because the callers build the lists as their
  // own subclasses first. No root decoration means no expand arrows. Extended selection lets Shift
  // and Ctrl pick several items.
  list->setObjectName(name);
  list->setColumnCount(1);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

// A button of the row under a list: a flat one with a standard icon.
QToolButton* NewRowButton(QWidget* panel, QHBoxLayout* row, QStyle* style, const char* name,
                          QStyle::StandardPixmap icon) {
  // Each call appends to the row, so the order of calls is the order of the buttons on screen.
  auto* b = NewNamed<QToolButton>(panel, name);
  b->setIcon(style->standardIcon(icon));
  b->setAutoRaise(true);
  row->addWidget(b);
  return b;
}

// A command: an action with its handler.
template <class F>
QAction* NewAction(TfrmMain* form, const char* name, F&& handler) {
  // The form is the action's parent and owns it. The triggered connection uses the form as its
  // context, so it ends when the form is destroyed.
  auto* action = new QAction(form);
  action->setObjectName(name);
  // The lambda keeps its own copy of handler, so the temporary lambdas passed at the call sites
  // outlive the call. Every trigger runs through Guarded.
  QObject::connect(action, &QAction::triggered, form, [handler] { Guarded(handler); });
  return action;
}

}  // namespace

// Only enabled and visible are copied from the leader; the follower keeps its own text and tool
// tip, which the language table sets by its own name.
void FollowAction(QAction* follower, QAction* leader) {
  const auto follow = [follower, leader] {
    follower->setEnabled(leader->isEnabled());
    follower->setVisible(leader->isVisible());
  };
  // Runs once now because changed only fires on later changes. A follower made after its leader
  // was disabled therefore starts in step.
  follow();
  // The follower is the context, so the connection ends when the follower is destroyed.
  QObject::connect(leader, &QAction::changed, follower, follow);
  // A triggered follower triggers its leader, so the leader's one handler runs, as it would from
  // the menu. Qt ignores trigger on a disabled leader.
  QObject::connect(follower, &QAction::triggered, leader, [leader] { leader->trigger(); });
}

// Builds the menu bar with empty titles and texts; ApplyLanguage fills them later by object name.
// CreateToolBar reads these actions as the buttons' commands, so this must run before it. A null
// command would leave its button with no command at all.
void TfrmMain::CreateMenus() {
  TMainMenus& c = Menus;
  QMenuBar* bar = menuBar();
  bar->setObjectName("mmMain");

  c.mnuFile = bar->addMenu(QString());
  c.mnuFile->setObjectName("mnuFile");
  c.mnuVeilpaint = NewAction(this, "mnuVeilpaint", [this] { mnuVeilpaintClick(); });
  c.mnuInportMark = NewAction(this, "mnuInportMark", [this] { miInportMarkClick(); });
  c.mnuExportMark = NewAction(this, "mnuExportMark", [this] { miExportMarkClick(); });
  // close() sends a close event, so Exit goes through closeEvent like the title bar's close
  // button.
  c.mnuExit = NewAction(this, "mnuExit", [this] { close(); });
  c.mnuFile->addAction(c.mnuVeilpaint);
  c.mnuFile->addSeparator();
  c.mnuFile->addAction(c.mnuInportMark);
  c.mnuFile->addAction(c.mnuExportMark);
  c.mnuFile->addSeparator();
  c.mnuFile->addAction(c.mnuExit);

  c.mnuMakemark = bar->addMenu(QString());
  c.mnuMakemark->setObjectName("mnuMakemark");
  c.mnuCreate = NewAction(this, "mnuCreate", [this] { mnuCreateClick(); });
  c.mnuCreateToNewFolder = NewAction(this, "mnuCreateToNewFolder", [this] { mnuCreateToNewFolderClick(); });
  c.mnuStopTran = NewAction(this, "mnuStopTran", [this] { mnuStopTranClick(); });
  c.mnuMakemark->addAction(c.mnuCreate);
  c.mnuMakemark->addAction(c.mnuCreateToNewFolder);
  c.mnuMakemark->addAction(c.mnuStopTran);
  c.mnuMakemark->addSeparator();
  // A submenu inside the Make Mark menu holding the new, edit and delete mark commands.
  c.mnuS0 = c.mnuMakemark->addMenu(QString());
  c.mnuS0->setObjectName("mnuS0");
  c.mnuNewmark = NewAction(this, "mnuNewmark", [this] { mnuNewmarkClick(); });
  c.mnuEditmark = NewAction(this, "mnuEditmark", [this] { mnuEditmarkClick(); });
  // The same handler the popup item miDelMark reaches by forwarding to this action.
  c.mnuDelmark = NewAction(this, "mnuDelmark", [this] { miDelMarkClick(); });
  c.mnuS0->addAction(c.mnuNewmark);
  c.mnuS0->addAction(c.mnuEditmark);
  c.mnuS0->addAction(c.mnuDelmark);

  c.mnuView = bar->addMenu(QString());
  c.mnuView->setObjectName("mnuView");
  c.mnuBrowse = NewAction(this, "mnuBrowse", [this] { mnuBrowseClick(); });
  c.actViewPreview = NewAction(this, "actViewPreview", [this] { actViewPreviewClick(); });
  c.mnuRefresh = NewAction(this, "mnuRefresh", [this] { mnuRefreshClick(); });
  c.mnuAutoFitWindow = NewAction(this, "mnuAutoFitWindow", [this] { mnuAutoFitWindowClick(); });
  // Checkable, so this menu item and tbAutoFitWindow, which takes it as its default action, show
  // one checked state.
  c.mnuAutoFitWindow->setCheckable(true);
  c.mnuView->addAction(c.mnuBrowse);
  c.mnuView->addAction(c.mnuRefresh);
  c.mnuView->addAction(c.mnuAutoFitWindow);
  c.mnuView->addSeparator();
  // The Skin and Language submenus go after the separator, at the end of the View menu.
  CreateSkinAndLanguageMenus();

  c.mnuTools = bar->addMenu(QString());
  c.mnuTools->setObjectName("mnuTools");
  c.mnuSetup = NewAction(this, "mnuSetup", [this] { mnuSetupClick(); });
  c.mnuTools->addAction(c.mnuSetup);

  c.mnuH0 = bar->addMenu(QString());
  c.mnuH0->setObjectName("mnuH0");
  c.mnuHelp = NewAction(this, "mnuHelp", [this] { mnuHelpClick(); });
  c.mnuMainPage = NewAction(this, "mnuMainPage", [this] { mnuMainPageClick(); });
  c.mnuH0->addAction(c.mnuHelp);
  c.mnuH0->addAction(c.mnuMainPage);
  // Must come after the mark and import/export actions exist, because each popup item follows one
  // of them.
  CreatePopupMenus();
}

// Builds five exclusive, checkable skin entries: index 0 is the default skin and 1 to 4 the stored
// ones. Checking one unchecks the others through the group.
void TfrmMain::CreateSkinAndLanguageMenus() {
  TMainMenus& c = Menus;
  c.mnuSkin = c.mnuView->addMenu(QString());
  c.mnuSkin->setObjectName("mnuSkin");
  skinGroup_ = new QActionGroup(this);
  skinGroup_->setExclusive(true);
  const char* skinNames[] = {"mnuSkinDefault", "mnuSkin1", "mnuSkin2", "mnuSkin3", "mnuSkin4"};
  QAction* skins[5];
  for (int i = 0; i < 5; ++i) {
    // i is captured by value, so each entry applies its own index; mnuSkin2, for example, calls
    // ApplySkin(2).
    skins[i] = NewAction(this, skinNames[i], [this, i] { ApplySkin(i); });
    skins[i]->setCheckable(true);
    // The index is also stored in the action itself, so it can be read back from the action alone.
    skins[i]->setData(i);
    skinGroup_->addAction(skins[i]);
    c.mnuSkin->addAction(skins[i]);
  }
  c.mnuSkinDefault = skins[0];
  c.mnuSkin1 = skins[1];
  c.mnuSkin2 = skins[2];
  c.mnuSkin3 = skins[3];
  c.mnuSkin4 = skins[4];
  // The Language submenu is left empty here. Its exclusive group is made now so that entries added
  // later can join it.
  c.mnuLanguagePack = c.mnuView->addMenu(QString());
  c.mnuLanguagePack->setObjectName("mnuLanguagePack");
  languageGroup_ = new QActionGroup(this);
  languageGroup_->setExclusive(true);
}

// PopupMenu1 serves the mark list. Five of its items follow menu commands, and the refresh item is
// a command of its own. PopupMenu2 serves the preview and holds Save As.
void TfrmMain::CreatePopupMenus() {
  TMainPopupMenus& c = Popups;
  c.PopupMenu1 = new QMenu(this);
  c.PopupMenu1->setObjectName("PopupMenu1");
  // Each item is owned by the form and follows its leader. Its enabled and visible states track
  // the leader, and triggering it runs the leader.
  const auto popupItem = [this](const char* name, QAction* leader) {
    auto* item = new QAction(this);
    item->setObjectName(name);
    FollowAction(item, leader);
    return item;
  };
  c.miAddMark = popupItem("miAddMark", Menus.mnuNewmark);
  c.miEditMark = popupItem("miEditMark", Menus.mnuEditmark);
  c.miDelMark = popupItem("miDelMark", Menus.mnuDelmark);
  c.miInportMark = popupItem("miInportMark", Menus.mnuInportMark);
  c.miExportMark = popupItem("miExportMark", Menus.mnuExportMark);
  // Refreshing the mark list has no menu counterpart, so it is a command of its own rather than a
  // follower.
  c.mnuRefreshMark = NewAction(this, "mnuRefreshMark", [this] { mnuRefreshMarkClick(); });
  c.PopupMenu1->addAction(c.miAddMark);
  c.PopupMenu1->addAction(c.miEditMark);
  c.PopupMenu1->addAction(c.miDelMark);
  c.PopupMenu1->addSeparator();
  c.PopupMenu1->addAction(c.miInportMark);
  c.PopupMenu1->addAction(c.miExportMark);
  c.PopupMenu1->addSeparator();
  c.PopupMenu1->addAction(c.mnuRefreshMark);

  c.PopupMenu2 = new QMenu(this);
  c.PopupMenu2->setObjectName("PopupMenu2");
  c.mnuSaveAs = NewAction(this, "mnuSaveAs", [this] { mnuSaveAsClick(); });
  c.PopupMenu2->addAction(c.mnuSaveAs);
}

void TfrmMain::CreateToolBar() {
  TMainToolBar& c = ToolBar;
  c.tbrMain = addToolBar(QString());
  c.tbrMain->setObjectName("tbrMain");
  // A fixed tool bar that cannot be dragged off or moved.
  c.tbrMain->setMovable(false);
  QStyle* st = style();
  // When a command is given, the icon goes on the action. A tool button with a default action
  // shows that action's icon, text, tip, enabled and checked state, so the button and the menu
  // item never differ.
  const auto button = [this, &c, st](const char* name, QStyle::StandardPixmap icon, bool withText, QAction* command) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setToolButtonStyle(withText ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    if (command != nullptr) {
      // The menu shows the command without the button's picture.
      command->setIcon(st->standardIcon(icon));
      // Keeps the menu item text-only, although the action carries the button's icon.
      command->setIconVisibleInMenu(false);
      b->setDefaultAction(command);
    } else {
      // A button without a command holds its icon itself; its click is wired in Connect.
      b->setIcon(st->standardIcon(icon));
    }
    c.tbrMain->addWidget(b);
    return b;
  };
  // withText shows the action's icon text beside the icon. SetCaption sets that text from the
  // language table.
  c.tbMakeCurrently = button("tbMakeCurrently", QStyle::SP_DialogApplyButton, true, Menus.mnuCreate);
  c.tbCreateToNewFolder =
      button("tbCreateToNewFolder", QStyle::SP_FileDialogNewFolder, false, Menus.mnuCreateToNewFolder);
  c.tbStopTran = button("tbStopTran", QStyle::SP_MediaStop, false, Menus.mnuStopTran);
  c.tbrMain->addSeparator();
  c.tbNewmark = button("tbNewmark", QStyle::SP_FileIcon, false, Menus.mnuNewmark);
  c.tbEditmark = button("tbEditmark", QStyle::SP_FileDialogDetailedView, false, Menus.mnuEditmark);
  c.tbDelmark = button("tbDelmark", QStyle::SP_TrashIcon, false, Menus.mnuDelmark);
  c.tbrMain->addSeparator();
  c.tbSetup = button("tbSetup", QStyle::SP_FileDialogContentsView, true, Menus.mnuSetup);
  c.tbBrowse = button("tbBrowse", QStyle::SP_DesktopIcon, false, Menus.mnuBrowse);
  c.tbAutoFitWindow = button("tbAutoFitWindow", QStyle::SP_TitleBarMaxButton, false, Menus.mnuAutoFitWindow);
  c.tbrMain->addSeparator();
  // tbTutorial has no command; Connect wires its clicked signal to tbTutorialClick.
  c.tbTutorial = button("tbTutorial", QStyle::SP_DialogHelpButton, true, nullptr);
  c.tbExit = button("tbExit", QStyle::SP_DialogCloseButton, true, Menus.mnuExit);

  // The expanding spacer pushes imgWebPage to the right end of the bar.
  auto* spacer = new QWidget(this);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  c.tbrMain->addWidget(spacer);
  c.imgWebPage = new QLabel(this);
  c.imgWebPage->setObjectName("imgWebPage");
  // A plain label has no click signal. Its clicks reach the form through the event filter
  // installed in Connect.
  c.imgWebPage->setPixmap(st->standardIcon(QStyle::SP_DriveNetIcon).pixmap(24, 24));
  c.imgWebPage->setCursor(Qt::PointingHandCursor);
  c.imgWebPage->setToolTip(HomePageAddress);
  c.tbrMain->addWidget(c.imgWebPage);
}

// Stacks the address bar over the main splitter, with the browse pane on the left and the mark
// pane on the right, then adds the status bar.
void TfrmMain::CreateControls() {
  auto* central = new QWidget(this);
  central->setObjectName("pnlClient");
  setCentralWidget(central);
  auto* mainLayout = new QVBoxLayout(central);
  mainLayout->setContentsMargins(4, 4, 4, 4);
  mainLayout->setSpacing(4);
  mainLayout->addWidget(CreateAddressBar(central));

  splMain_ = new QSplitter(Qt::Horizontal, central);
  splMain_->setObjectName("splMain");
  // Stretch 1 gives the splitter all extra height; the address bar keeps its natural height.
  mainLayout->addWidget(splMain_, 1);
  CreateBrowsePane(splMain_);
  CreateMarkPane(splMain_);
  // Extra width is shared 2 to 3 between the left and right panes. The starting sizes 380 and 620
  // are scaled by Qt to the room the splitter really gets.
  splMain_->setStretchFactor(0, 2);
  splMain_->setStretchFactor(1, 3);
  splMain_->setSizes({380, 620});

  CreateStatusBar();
}

// A row of the label, the edit (which takes all extra width), and the up and go buttons. It is
// returned so that CreateControls can put it at the top.
QWidget* TfrmMain::CreateAddressBar(QWidget* central) {
  TMainAddressBar& c = Address;
  QStyle* st = style();
  c.pnlAddress = new QWidget(central);
  c.pnlAddress->setObjectName("pnlAddress");
  auto* address = new QHBoxLayout(c.pnlAddress);
  address->setContentsMargins(0, 0, 0, 0);
  c.lblAddress = new QLabel(c.pnlAddress);
  c.lblAddress->setObjectName("lblAddress");
  c.edtAddress = new QLineEdit(c.pnlAddress);
  c.edtAddress->setObjectName("edtAddress");
  c.sbUP = new QToolButton(c.pnlAddress);
  c.sbUP->setObjectName("sbUP");
  c.sbUP->setIcon(st->standardIcon(QStyle::SP_FileDialogToParent));
  c.sbUP->setAutoRaise(true);
  c.sbGo = new QToolButton(c.pnlAddress);
  c.sbGo->setObjectName("sbGo");
  c.sbGo->setIcon(st->standardIcon(QStyle::SP_ArrowForward));
  // Go shows its text beside the icon; the text comes from the language table.
  c.sbGo->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  c.sbGo->setAutoRaise(true);
  address->addWidget(c.lblAddress);
  address->addWidget(c.edtAddress, 1);
  address->addWidget(c.sbUP);
  address->addWidget(c.sbGo);
  return c.pnlAddress;
}

// A vertical splitter holding the folder tree, the file list and the conversion panel, sharing
// height 2:3:2. The folder search is created alongside it.
void TfrmMain::CreateBrowsePane(QSplitter* host) {
  TMainBrowsePane& c = Browse;
  QStyle* st = style();
  auto* left = new QSplitter(Qt::Vertical, host);
  left->setObjectName("splBrowse");
  c.tvwPath = new TShellTreeView(left);
  c.tvwPath->setObjectName("tvwPath");

  fileModel_ = new QFileSystemModel(this);
  fileModel_->setObjectName("lvwFileModel");
  // Read-only, so the view can neither rename nor delete files.
  fileModel_->setReadOnly(true);
  // Types by name: the list never reads a file to name it.
  fileModel_->setIconProvider(NameOnlyIconProvider());
  // Files and folders, without the . and .. entries.
  fileModel_->setFilter(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot);
  // The view sees the files through shellList_. When a file is pressed, Connect maps the proxy
  // index back with mapToSource to get its path.
  shellList_ = new TShellListModel(fileModel_, this);
  c.lvwFile = new QTreeView(left);
  c.lvwFile->setObjectName("lvwFile");
  c.lvwFile->setModel(shellList_);
  c.lvwFile->setRootIsDecorated(false);
  c.lvwFile->setItemsExpandable(false);
  c.lvwFile->setUniformRowHeights(true);
  c.lvwFile->setSelectionMode(QAbstractItemView::ExtendedSelection);
  c.lvwFile->setSelectionBehavior(QAbstractItemView::SelectRows);
  c.lvwFile->setDragEnabled(true);
  // Files can be dragged out, for example onto the conversion list, but nothing can be dropped
  // onto this list.
  c.lvwFile->setDragDropMode(QAbstractItemView::DragOnly);
  c.lvwFile->setDefaultDropAction(Qt::CopyAction);
  // The view's own sorting is off. A header click goes to SortShellList, which orders shellList_.
  // The indicator starts on column 0, ascending, matching the sortColumn_ and sortDescending_
  // values passed just below.
  c.lvwFile->setSortingEnabled(false);
  c.lvwFile->header()->setSectionsClickable(true);
  c.lvwFile->header()->setSortIndicatorShown(true);
  c.lvwFile->header()->setSortIndicator(0, Qt::AscendingOrder);
  c.lvwFile->header()->resizeSection(0, 220);
  shellList_->SetOrder(sortColumn_, sortDescending_);

  auto* conv = new QWidget(left);
  conv->setObjectName("pnlConvFile");
  auto* convLayout = PanelColumn(conv);
  c.pnlSelectFile = NewPanelCaption(conv, "pnlSelectFile");
  c.lvwConvFile = new TConvFileList(c.lvwFile, conv);
  // The list is built as TConvFileList first, then named and flattened here.
  MakeFlatList(c.lvwConvFile, "lvwConvFile");
  auto* convButtons = new QHBoxLayout;
  c.tbAddFile = NewRowButton(conv, convButtons, st, "tbAddFile", QStyle::SP_ArrowDown);
  c.tbAddAll = NewRowButton(conv, convButtons, st, "tbAddAll", QStyle::SP_FileDialogListView);
  c.tbDelFile = NewRowButton(conv, convButtons, st, "tbDelFile", QStyle::SP_DialogDiscardButton);
  c.tbDelAllFile = NewRowButton(conv, convButtons, st, "tbDelAllFile", QStyle::SP_DialogResetButton);
  c.tbAddFolder = NewRowButton(conv, convButtons, st, "tbAddFolder", QStyle::SP_DirIcon);
  c.tbStop = NewRowButton(conv, convButtons, st, "tbStop", QStyle::SP_BrowserStop);
  // The stretch keeps the buttons packed at the left.
  convButtons->addStretch(1);
  convLayout->addWidget(c.pnlSelectFile);
  convLayout->addWidget(c.lvwConvFile, 1);
  convLayout->addLayout(convButtons);
  // Indexes 0, 1 and 2 are the tree, the file list and the conversion panel.
  left->setStretchFactor(0, 2);
  left->setStretchFactor(1, 3);
  left->setStretchFactor(2, 2);

  // The folder search is set up once here; its found and stop callbacks are set in Connect.
  c.ffFind = new TFileFinder(this);
  c.ffFind->setObjectName("ffFind");
  c.ffFind->Filename = "*.*";
  c.ffFind->FuzzySearch = true;
  c.ffFind->IgnoreCase = true;
}

// A row of the two switch buttons over a horizontal splitter holding the mark list, the layer list
// and the preview.
void TfrmMain::CreateMarkPane(QSplitter* host) {
  TMainMarkPane& c = Marks;
  QStyle* st = style();
  auto* right = new QWidget(host);
  right->setObjectName("pnlRight");
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(2);
  auto* switches = new QHBoxLayout;
  c.SpeedButton3 = new QToolButton(right);
  c.SpeedButton3->setObjectName("SpeedButton3");
  c.SpeedButton3->setIcon(st->standardIcon(QStyle::SP_FileDialogListView));
  // Both switches are checkable and start checked; their click handlers are wired in Connect.
  c.SpeedButton3->setCheckable(true);
  c.SpeedButton3->setChecked(true);
  c.SpeedButton3->setAutoRaise(true);
  c.SpeedButton4 = new QToolButton(right);
  c.SpeedButton4->setObjectName("SpeedButton4");
  c.SpeedButton4->setIcon(st->standardIcon(QStyle::SP_FileDialogDetailedView));
  c.SpeedButton4->setCheckable(true);
  c.SpeedButton4->setChecked(true);
  c.SpeedButton4->setAutoRaise(true);
  switches->addWidget(c.SpeedButton3);
  switches->addWidget(c.SpeedButton4);
  switches->addStretch(1);
  rightLayout->addLayout(switches);

  splPreview_ = new QSplitter(Qt::Horizontal, right);
  splPreview_->setObjectName("splPreview");
  rightLayout->addWidget(splPreview_, 1);

  c.pnlmark = new QWidget(splPreview_);
  c.pnlmark->setObjectName("pnlmark");
  auto* markLayout = PanelColumn(c.pnlmark);
  c.pnlmarkList = NewPanelCaption(c.pnlmark, "pnlmarkList");
  c.chkMark = new QListWidget(c.pnlmark);
  c.chkMark->setObjectName("chkMark");
  // Right clicks emit customContextMenuRequested instead, which Connect turns into PopupMenu1 at
  // the mouse.
  c.chkMark->setContextMenuPolicy(Qt::CustomContextMenu);
  markLayout->addWidget(c.pnlmarkList);
  markLayout->addWidget(c.chkMark, 1);

  c.pnlSelectModel = new QWidget(splPreview_);
  c.pnlSelectModel->setObjectName("pnlSelectModel");
  auto* layerLayout = PanelColumn(c.pnlSelectModel);
  c.pnlSelectmark = NewPanelCaption(c.pnlSelectModel, "pnlSelectmark");
  // The list is built as TLayerListView first, then named and flattened by MakeFlatList.
  c.lvwSelectMark = new TLayerListView(c.pnlSelectModel);
  MakeFlatList(c.lvwSelectMark, "lvwSelectMark");
  auto* layerButtons = new QHBoxLayout;
  QWidget* layers = c.pnlSelectModel;
  c.btnUp = NewRowButton(layers, layerButtons, st, "btnUp", QStyle::SP_ArrowUp);
  c.btnDown = NewRowButton(layers, layerButtons, st, "btnDown", QStyle::SP_ArrowDown);
  c.btnClear = NewRowButton(layers, layerButtons, st, "btnClear", QStyle::SP_DialogDiscardButton);
  c.btnClearAll = NewRowButton(layers, layerButtons, st, "btnClearAll", QStyle::SP_DialogResetButton);
  layerButtons->addStretch(1);
  layerLayout->addWidget(c.pnlSelectmark);
  layerLayout->addWidget(c.lvwSelectMark, 1);
  layerLayout->addLayout(layerButtons);

  // The preview is the third pane. Stretch 0, 0, 1 keeps the marks and layers at their width and
  // gives the preview all extra room. It cannot be collapsed by dragging, and it starts at 400
  // beside two panes of 150.
  c.pnlPreview = new TPreviewPanel(splPreview_);
  splPreview_->setStretchFactor(0, 0);
  splPreview_->setStretchFactor(1, 0);
  splPreview_->setStretchFactor(2, 1);
  splPreview_->setCollapsible(2, false);
  splPreview_->setSizes({150, 150, 400});
}

void TfrmMain::CreateStatusBar() {
  TMainStatusBar& c = Status;
  c.sbBar = new QStatusBar(this);
  c.sbBar->setObjectName("sbBar");
  setStatusBar(c.sbBar);
  // A panel shows file names and paths; it never widens the window.
  c.Panels[0] = new TElidedLabel(c.sbBar);
  c.Panels[0]->setObjectName("sbBarPanel0");
  c.Panels[0]->setMinimumWidth(220);
  c.Panels[1] = new TElidedLabel(c.sbBar);
  c.Panels[1]->setObjectName("sbBarPanel1");
  c.sbBar->addWidget(c.Panels[0]);
  c.sbBar->addWidget(c.Panels[1], 1);
  c.pnlPosition = new QWidget(c.sbBar);
  c.pnlPosition->setObjectName("pnlPosition");
  auto* positionLayout = new QHBoxLayout(c.pnlPosition);
  positionLayout->setContentsMargins(0, 0, 0, 0);
  c.pbPosition = new QProgressBar(c.pnlPosition);
  c.pbPosition->setObjectName("pbPosition");
  c.pbPosition->setMinimumWidth(200);
  positionLayout->addWidget(c.pbPosition);
  // The progress bar sits at the right as a permanent widget and stays hidden until something
  // shows pnlPosition.
  c.sbBar->addPermanentWidget(c.pnlPosition);
  c.pnlPosition->hide();
  // No batch runs yet, so panel 0 starts with the ready text.
  c.Panels[0]->SetFullText(ReadyText);
}

void TfrmMain::Connect() {
  // Connects a signal to a member handler through Guarded. The lambda takes no arguments, so
  // signal parameters such as clicked's bool are dropped and any signal can be used.
  const auto on = [this](auto* sender, auto signal, void (TfrmMain::*handler)()) {
    connect(sender, signal, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
  };
  // The other tool buttons trigger their commands.
  on(ToolBar.tbTutorial, &QToolButton::clicked, &TfrmMain::tbTutorialClick);
  on(Address.sbGo, &QToolButton::clicked, &TfrmMain::sbGoClick);
  on(Address.sbUP, &QToolButton::clicked, &TfrmMain::sbUPClick);
  // Enter in the address edit does the same as the Go button.
  on(Address.edtAddress, &QLineEdit::returnPressed, &TfrmMain::sbGoClick);
  on(Browse.tbAddFile, &QToolButton::clicked, &TfrmMain::tbAddFileClick);
  on(Browse.tbAddAll, &QToolButton::clicked, &TfrmMain::tbAddAllClick);
  on(Browse.tbDelFile, &QToolButton::clicked, &TfrmMain::tbDelFileClick);
  on(Browse.tbDelAllFile, &QToolButton::clicked, &TfrmMain::tbDelAllFileClick);
  on(Browse.tbAddFolder, &QToolButton::clicked, &TfrmMain::tbAddFolderClick);
  on(Browse.tbStop, &QToolButton::clicked, &TfrmMain::tbStopClick);
  on(Marks.btnUp, &QToolButton::clicked, &TfrmMain::btnUpClick);
  on(Marks.btnDown, &QToolButton::clicked, &TfrmMain::btnDownClick);
  on(Marks.btnClear, &QToolButton::clicked, &TfrmMain::btnClearClick);
  on(Marks.btnClearAll, &QToolButton::clicked, &TfrmMain::btnClearAllClick);
  on(Marks.SpeedButton3, &QToolButton::clicked, &TfrmMain::SpeedButton3Click);
  on(Marks.SpeedButton4, &QToolButton::clicked, &TfrmMain::SpeedButton4Click);

  connect(Browse.tvwPath, &TShellTreeView::FolderChanged, this,
          [this](const QString& path) { Guarded([&] { tvwPathChange(path.toStdString()); }); });
  // The view's own sorting is off, so this is the only path that reorders the file list.
  connect(Browse.lvwFile->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { Guarded([&] { SortShellList(column); }); });
  connect(Browse.lvwFile, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
    Guarded([&] {
      // If the selection holds two or more rows when the press is reported, the preview is left as
      // it is. A Ctrl-click on a second file, for example, extends the selection without changing
      // the preview.
      if (Browse.lvwFile->selectionModel()->selectedRows().size() >= 2) return;
      // index belongs to the proxy. It is mapped to the file model to read the full path for the
      // preview.
      ShowPreview(vmShellList, fileModel_->filePath(shellList_->mapToSource(index)).toStdString());
    });
  });
  connect(Browse.lvwConvFile, &QTreeWidget::itemPressed, this,
          [this](QTreeWidgetItem* item) { Guarded([&] { ShowPreview(vmConvList, item->text(0).toStdString()); }); });
  // itemChanged fires on any change to a mark's item, including its check box.
  connect(Marks.chkMark, &QListWidget::itemChanged, this, [this] { Guarded([this] { chkMarkClickCheck(); }); });
  connect(Marks.chkMark, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // pos is in viewport coordinates and is mapped through the viewport to a screen position for
    // popup.
    Guarded([&] { Popups.PopupMenu1->popup(Marks.chkMark->viewport()->mapToGlobal(pos)); });
  });
  // The casts give the initializer list one element type. A double click in any of the three lists
  // goes to ListActivated, which picks the command.
  for (QAbstractItemView* list :
       {static_cast<QAbstractItemView*>(Marks.chkMark), static_cast<QAbstractItemView*>(Browse.lvwFile),
        static_cast<QAbstractItemView*>(Browse.lvwConvFile)}) {
    connect(list, &QAbstractItemView::doubleClicked, this, [this, list] { Guarded([&] { ListActivated(list); }); });
  }
  // A drop of the file list's own selection adds those files. Files from outside arrive as names
  // and go through WMDropFiles.
  connect(Browse.lvwConvFile, &TConvFileList::SourceSelectionDropped, this,
          [this] { Guarded([this] { AddShellSelection(); }); });
  connect(Browse.lvwConvFile, &TConvFileList::FilesDropped, this, [this](const QStringList& files) {
    Guarded([&] {
      std::vector<std::string> names;
      for (const QString& f : files) names.push_back(f.toStdString());
      WMDropFiles(names);
    });
  });
  connect(Marks.lvwSelectMark, &TLayerListView::LayersDropped, this,
          [this](const QPoint& pos) { Guarded([&] { lvwSelectMarkDragDrop(pos); }); });
  // pos is passed to popup unchanged, so the panel must report it in screen coordinates.
  connect(Marks.pnlPreview, &TPreviewPanel::ContextMenuRequested, this,
          [this](const QPoint& pos) { Guarded([&] { Popups.PopupMenu2->popup(pos); }); });
  connect(Marks.pnlPreview, &TPreviewPanel::DoubleClicked, this, [this] {
    Guarded([this] {
      // A double click does nothing while the preview command is off.
      if (Menus.actViewPreview->isEnabled()) Menus.actViewPreview->trigger();
    });
  });

  // Only the record's attributes and name are passed on. The trailing bool argument is left
  // untouched.
  Browse.ffFind->OnFileFound = [this](TFileFinder&, const std::string& directory, const TSearchRec& rec, bool&) {
    ffFindFileFound(directory, rec.Attr, rec.Name);
  };
  Browse.ffFind->OnStop = [this](TFileFinder&) { ffFindStop(); };

  // Events of these widgets reach eventFilter first, including clicks on the web page label.
  Browse.lvwFile->installEventFilter(this);
  Browse.lvwConvFile->installEventFilter(this);
  Marks.chkMark->installEventFilter(this);
  ToolBar.imgWebPage->installEventFilter(this);
}

// The title is the product title, a space, then the version, and it goes to both the application
// and the window. Each caption-table entry is then applied to the control of its name.
void TfrmMain::ApplyLanguage() {
  const QString title = MessageText(msg::ProductTitle) + " " + ProgramVersion;
  SetApplicationTitle(title);
  setWindowTitle(title);
  const TNamedObjects controls = NamedObjectsOf(*this);
  for (const TLanguageTarget& t : MainFormCaptions()) {
    QObject* target = controls.value(t.Name);
    // An entry whose name matches no object is skipped, so the table may name controls this form
    // does not build.
    if (target == nullptr) continue;
    const QString text = MessageText(t.Number) + t.Suffix;
    // Kind 'C' sets a caption; any other kind sets a tool tip.
    if (t.Kind == 'C') {
      SetCaption(target, text);
    } else {
      SetHint(target, text);
    }
  }
  // The layer list's header is not in the table, so it is set here directly from its message
  // number.
  Marks.lvwSelectMark->setHeaderLabel(MessageText(322));
  UpdateFileSummary();
}

