// The control table of a skinned window: which skin object each kind of
// control is given (through a recording factory), the members each rule
// needs, the tags that force or forbid a skin, and what the table changes
// on controls itself and gives back on unskinning.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

#include "skin/skin_child.h"
#include "skin/skin_form.h"
#include "skin/skin_manager.h"
#include "skin/skin_window_fixture.h"

using namespace skintest;

namespace {

// Holds what the factory was asked to make for one control: the kind of skin object and its
// option.
struct TRecorded {
  TSkinChildKind Kind;
  int Option;
};

// Does nothing but count Restore calls into a counter the test owns. That count lets the test
// check that unskinning gives back every object. The counter is held by reference, so it must
// outlive the object.
class TRecordingChild : public TSkinChildObject {
 public:
  TRecordingChild(QWidget* control, int& restored) : control_(control), restored_(restored) {}
  QWidget* Control() const override { return control_; }
  void Restore() override { ++restored_; }

 private:
  QWidget* control_;
  int& restored_;
};

}  // namespace

TEST_F(SkinWindowTest, ControlTable) {
  std::map<QString, TRecorded> made;
  int restored = 0;
  // Requests are keyed by object name. A second request for the same control would overwrite the
  // first, so made.size() counts controls, not requests.
  SetSkinChildFactory([&](const TSkinChildRequest& r) -> std::unique_ptr<TSkinChildObject> {
    made[r.Control->objectName()] = {r.Kind, r.Option};
    EXPECT_NE(r.Owner, nullptr);
    EXPECT_NE(r.Data, nullptr);
    return std::make_unique<TRecordingChild>(r.Control, restored);
  });
  TSkinData& data = ActiveSkin();
  data.Skin().Tabs = std::make_unique<TDataSkinBorder>("Tabs");

  QWidget form;
  form.resize(400, 300);
  auto* layout = new QVBoxLayout(&form);
  // Names the widget and adds it to the layout, which parents it to the form, then hands the
  // pointer back. The static_casts below rely on getting the same pointer back.
  const auto add = [&](QWidget* w, const char* name) {
    w->setObjectName(name);
    layout->addWidget(w);
    return w;
  };
  add(new QCheckBox, "check");
  add(new QSlider, "slider");
  auto* radios = static_cast<QGroupBox*>(add(new QGroupBox, "radios"));
  (new QRadioButton(radios))->setObjectName("radio1");
  (new QRadioButton(radios))->setObjectName("radio2");
  auto* group = static_cast<QGroupBox*>(add(new QGroupBox, "group"));
  (new QPushButton("in", group))->setObjectName("inGroup");
  add(new QRadioButton, "radio");
  add(new QProgressBar, "progress");
  add(new QScrollBar, "scroll");
  add(new QComboBox, "combo");
  add(new QDateTimeEdit, "date");
  // With its calendar popup turned on, a date edit is expected as a ComBox instead of the plain
  // date's Edit.
  auto* calendar = new QDateTimeEdit;
  calendar->setCalendarPopup(true);
  add(calendar, "calendar");
  add(new QTextEdit, "rich");
  auto* icon = new QPushButton("icon");
  icon->setIcon(QIcon(QPixmap(8, 8)));
  add(icon, "bitButton");
  add(new QToolButton, "speed");
  // Without root decoration the tree is expected as a ListView; the decorated tree gets ScrollBar
  // with option 1.
  auto* flat = new QTreeWidget;
  flat->setRootIsDecorated(false);
  add(flat, "listView");
  add(new QTreeWidget, "tree");
  add(new QListWidget, "listBox");
  add(new QPlainTextEdit, "memo");
  add(new QTableWidget, "grid");
  add(new QPushButton("b"), "button");
  add(new QLineEdit, "edit");
  add(new QSpinBox, "spin");
  // A page's track bar is skinned; its other controls keep the plain look.
  auto* pages = static_cast<QTabWidget*>(add(new QTabWidget, "pages"));
  auto* page = new QWidget;
  (new QSlider(page))->setObjectName("pageSlider");
  (new QCheckBox(page))->setObjectName("pageCheck");
  pages->addTab(page, "page");
  auto* splitter = static_cast<QSplitter*>(add(new QSplitter, "splitter"));
  (new QLineEdit(splitter))->setObjectName("inSplitter");
  auto* panel = add(new QFrame, "panel");
  (new QCheckBox(panel))->setObjectName("inPanel");
  // The Tag property overrides the class: 56 makes a label a ComBox, 57 an Edit and 55 a
  // ScrollBar. A Tag of 199 keeps the push button from being skinned at all.
  auto* tagged56 = add(new QLabel, "tag56");
  tagged56->setProperty("Tag", 56);
  add(new QLabel, "tag57")->setProperty("Tag", 57);
  add(new QLabel, "tag55")->setProperty("Tag", 55);
  add(new QPushButton, "disabled")->setProperty("Tag", 199);
  add(new QLabel, "label");

  ASSERT_TRUE(TSkinManage::Instance()->SkinWindow(&form));
  using K = TSkinChildKind;
  const std::map<QString, TRecorded> expected = {
      {"check", {K::CheckBox, 1}},    {"slider", {K::TrackBar, 0}},   {"radios", {K::Box, 1}},
      {"radio1", {K::RadioButton, 1}}, {"radio2", {K::RadioButton, 1}}, {"group", {K::Box, 1}},
      {"inGroup", {K::Button, 0}},    {"radio", {K::RadioButton, 1}}, {"progress", {K::Progress, 0}},
      {"scroll", {K::ScControl, 0}},  {"combo", {K::ComBox, 0}},      {"date", {K::Edit, 0}},
      {"calendar", {K::ComBox, 0}},   {"rich", {K::ScrollBar, 1}},    {"bitButton", {K::BitButton, 0}},
      {"speed", {K::SpeedButton, 0}}, {"listView", {K::ListView, 0}}, {"tree", {K::ScrollBar, 1}},
      {"listBox", {K::ScrollBar, 1}}, {"memo", {K::ScrollBar, 1}},    {"grid", {K::ScrollBar, 1}},
      {"button", {K::Button, 0}},     {"edit", {K::Edit, 0}},         {"spin", {K::Edit, 0}},
      {"pages", {K::Tab, 0}},         {"inSplitter", {K::Edit, 0}},   {"panel", {K::Box, 1}},
      {"inPanel", {K::CheckBox, 1}},  {"tag56", {K::ComBox, 0}},      {"tag57", {K::Edit, 0}},
      {"tag55", {K::ScrollBar, 1}},   {"pageSlider", {K::TrackBar, 0}},
  };
  for (const auto& [name, e] : expected) {
    auto it = made.find(name);
    ASSERT_NE(it, made.end()) << name.toStdString();
    EXPECT_EQ(it->second.Kind, e.Kind) << name.toStdString();
    EXPECT_EQ(it->second.Option, e.Option) << name.toStdString();
  }
  // Plain labels, the tag-199 button and a page's check box get no object. The size check below
  // also rules out any control the list leaves out.
  EXPECT_EQ(made.count("disabled"), 0u);
  EXPECT_EQ(made.count("label"), 0u);
  EXPECT_EQ(made.count("pageCheck"), 0u);
  EXPECT_EQ(made.size(), expected.size());
  // The grid takes the face colour; unskinning gives it and every object
  // back.
  auto* grid = form.findChild<QTableWidget*>("grid");
  // While skinned, the grid's Base colour is the skin's face colour.
  EXPECT_EQ(grid->palette().color(QPalette::Base), Face);
  ASSERT_TRUE(TSkinManage::Instance()->UnskinWindow(&form));
  // Each object made was restored exactly once.
  EXPECT_EQ(restored, static_cast<int>(expected.size()));
  EXPECT_NE(grid->palette().color(QPalette::Base), Face);
  // After unskinning the grid no longer carries its own palette, so it follows its parent's
  // palette again.
  EXPECT_FALSE(grid->testAttribute(Qt::WA_SetPalette));
}

// Each row excludes one control type from the skin and names a control the factory must then never
// be asked about. At least 4 other requests must still come through, so skinning as a whole did
// not stop.
TEST_F(SkinWindowTest, ControlTableMembers) {
  struct Row {
    TSkinControlType Left;
    const char* Name;
  };
  const Row rows[] = {{xcButton, "check"}, {xcCheckBox, "slider"}, {xcEdit, "edit"}, {xcScrollbar, "memo"},
                      {xcCombo, "combo"}, {xcPanel, "inPanel"}};
  for (const Row& r : rows) {
    std::vector<QString> made;
    SetSkinChildFactory([&](const TSkinChildRequest& req) -> std::unique_ptr<TSkinChildObject> {
      made.push_back(req.Control->objectName());
      // Returning no object means only the requests are seen; nothing has to be restored
      // afterwards.
      return nullptr;
    });
    // A freshly loaded skin for each row keeps one row's exclusion from carrying into the next.
    auto data = LoadTestSkin();
    data->SkinControls.Exclude(r.Left);
    QWidget form;
    form.resize(200, 200);
    (new QCheckBox(&form))->setObjectName("check");
    (new QSlider(&form))->setObjectName("slider");
    (new QLineEdit(&form))->setObjectName("edit");
    (new QPlainTextEdit(&form))->setObjectName("memo");
    (new QComboBox(&form))->setObjectName("combo");
    auto* panel = new QFrame(&form);
    (new QCheckBox(panel))->setObjectName("inPanel");
    TWinSkinForm skinned(*TSkinManage::Instance());
    skinned.InitFromForm(*data, form);
    EXPECT_EQ(std::count(made.begin(), made.end(), QString(r.Name)), 0) << r.Name;
    EXPECT_GE(made.size(), 4u) << r.Name;
    // Unskinning runs before the form and its controls go out of scope.
    skinned.Unskin();
  }
}

TEST_F(SkinWindowTest, WithoutMainMenuTheFrameIsTheWindowSystems) {
  TSkinData& data = ActiveSkin();
  data.SkinControls.Exclude(xcMainMenu);
  QMainWindow w;
  w.resize(200, 150);
  w.statusBar()->setSizeGripEnabled(true);
  auto* bar = w.addToolBar("tools");
  w.show();
  Settle();
  TWinSkinForm* form = TSkinManage::Instance()->SkinnedWindow(&w);
  ASSERT_NE(form, nullptr);
  // With the main menu excluded, the skin leaves the window's frame alone: no frameless flag, no
  // margins and no window mask.
  EXPECT_FALSE(form->FrameTaken());
  EXPECT_FALSE(w.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(w.contentsMargins(), QMargins());
  EXPECT_TRUE(w.mask().isEmpty());
  // The controls are still skinned.
  EXPECT_FALSE(w.statusBar()->isSizeGripEnabled());
  EXPECT_EQ(bar->palette().color(QPalette::Window), Face);
  // Giving the window back repaints it; a maximised one stays so.
  w.showMaximized();
  Settle();
  ASSERT_TRUE(TSkinManage::Instance()->UnskinWindow(&w));
  Settle();
  EXPECT_TRUE(w.isMaximized());
  EXPECT_TRUE(w.statusBar()->isSizeGripEnabled());
  EXPECT_FALSE(bar->testAttribute(Qt::WA_SetPalette));
}
