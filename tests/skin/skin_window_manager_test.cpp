// What a skinned window does that a window manager takes part in: whether
// one is there, the caption's right click, minimising and maximising, a
// window manager coming or going, the window's icon in the caption of
// every stored skin, the place the window system shows a window at, and
// (under xvfb-run with openbox, skipped without a window manager) the
// place a skin switch keeps and the place of dialogs shown one after the
// other; on a bare X server, openbox started later.

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <cstdlib>
#include <cstring>

#include <dlfcn.h>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define SW_TEST_XCB 1
#endif

#include "core/scope_exit.h"
#include "skin/skin_form.h"
#include "skin/skin_manager.h"
#include "skin/skin_window_fixture.h"
#include "skin/stored_skins.h"
#include "skin/window_flags.h"
#include "skin/window_manager.h"

using namespace skintest;

namespace {

TSkinManage& Manager() { return *TSkinManage::Instance(); }

#if defined(SW_TEST_XCB)
// What a task bar or pager does to bring a window back: it asks the
// window manager to activate it (_NET_ACTIVE_WINDOW from a pager), and
// Qt takes no part. The calls go to the xcb library Qt has loaded.
// Whether the tests run on X under a window manager. The one the test
// script starts with the test claims the display a moment later, so it is
// waited for.
bool WindowManagerRuns() {
  if (QGuiApplication::platformName() != "xcb") return false;
  if (std::getenv("STAMPWISE_WINDOW_MANAGER") != nullptr) {
    (void)QTest::qWaitFor([] {
      SetWindowManagerAnswer(std::nullopt);
      return HasWindowManager();
    });
  }
  return HasWindowManager();
}

bool ActivateAsAPager(const QWindow& window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (c == nullptr || library == nullptr) return false;
  const auto intern = reinterpret_cast<decltype(&xcb_intern_atom)>(dlsym(library, "xcb_intern_atom"));
  const auto internReply = reinterpret_cast<decltype(&xcb_intern_atom_reply)>(dlsym(library, "xcb_intern_atom_reply"));
  const auto setup = reinterpret_cast<decltype(&xcb_get_setup)>(dlsym(library, "xcb_get_setup"));
  const auto roots = reinterpret_cast<decltype(&xcb_setup_roots_iterator)>(dlsym(library, "xcb_setup_roots_iterator"));
  const auto send = reinterpret_cast<decltype(&xcb_send_event)>(dlsym(library, "xcb_send_event"));
  const auto flush = reinterpret_cast<decltype(&xcb_flush)>(dlsym(library, "xcb_flush"));
  bool sent = false;
  if (intern && internReply && setup && roots && send && flush) {
    static const char name[] = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t* atom = internReply(c, intern(c, 0, sizeof name - 1, name), nullptr);
    const xcb_screen_t* screen = roots(setup(c)).data;
    if (atom != nullptr && screen != nullptr) {
      xcb_client_message_event_t message;
      std::memset(&message, 0, sizeof message);
      message.response_type = XCB_CLIENT_MESSAGE;
      message.format = 32;
      message.window = static_cast<xcb_window_t>(window.winId());
      message.type = atom->atom;
      message.data.data32[0] = 2;  // a pager asks
      send(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
           reinterpret_cast<const char*>(&message));
      flush(c);
      sent = true;
    }
    std::free(atom);
  }
  dlclose(library);
  return sent;
}
#else
bool ActivateAsAPager(const QWindow&) { return false; }
#endif

TEST(WindowManagerPresent, FollowsThePlatformAndTheCheckWindow) {
  struct Case {
    const char* Platform;
    std::optional<bool> Check;
    bool Present;
  };
  const Case cases[] = {
      {"xcb", true, true},          {"xcb", false, false},      {"xcb", std::nullopt, true},
      {"wayland", std::nullopt, true}, {"offscreen", std::nullopt, true}, {"minimal", std::nullopt, false},
      {"linuxfb", std::nullopt, false}, {"eglfs", std::nullopt, false},  {"vnc", std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowManagerPresent(c.Platform, c.Check), c.Present) << c.Platform;
  }
}

class SkinnedWindowAndItsManager : public SkinWindowTest {
 protected:
  void TearDown() override {
    window_.reset();
    SetWindowManagerAnswer(std::nullopt);
    SetWindowOriginAnswer(std::nullopt);
    SkinWindowTest::TearDown();
  }
  TWinSkinForm& Open() {
    window_ = std::make_unique<QMainWindow>();
    window_->setCentralWidget(new QLabel("client"));
    window_->resize(300, 200);
    window_->show();
    window_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    Settle();
    TWinSkinForm* form = Manager().SkinnedWindow(window_.get());
    EXPECT_NE(form, nullptr);
    return *form;
  }
  // A plain main window at 200,150, active and framed by the window
  // manager (which frames it only after it is mapped).
  bool OpenFramedByTheWindowManager() {
    window_ = std::make_unique<QMainWindow>();
    window_->setCentralWidget(new QLabel("client"));
    window_->setGeometry(200, 150, 300, 200);
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) return false;
    window_->activateWindow();
    return QTest::qWaitForWindowActive(window_.get()) &&
           QTest::qWaitFor([&] { return window_->frameGeometry().topLeft() != window_->geometry().topLeft(); });
  }
  std::unique_ptr<QMainWindow> window_;
};

// What a window manager carries out, and only that, is offered: the
// title buttons shown, the system menu's commands and the caption's double
// click.
void ExpectOffered(TWinSkinForm& form, bool offered) {
  QMenu* menu = form.SystemMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ((form.CaptionButtons() & cbMinimize) != 0, offered);
  EXPECT_EQ((form.CaptionButtons() & cbMaximize) != 0, offered);
  // The test skin's second button maximises.
  EXPECT_EQ(form.Picture().Buttons.at(1).Shown, offered);
  for (const char* name : {"scMinimize", "scMaximize"}) {
    auto* command = menu->findChild<QAction*>(name);
    ASSERT_NE(command, nullptr) << name;
    EXPECT_EQ(command->isEnabled(), offered) << name;
  }
  EXPECT_TRUE(menu->findChild<QAction*>("scClose")->isEnabled());
  EXPECT_FALSE(menu->findChild<QAction*>("scRestore")->isEnabled());
}

QPoint OnTheCaption(const QWidget& window) { return {window.width() / 2, TopHeight / 2}; }

TEST_F(SkinnedWindowAndItsManager, OnlyAWindowManagerMinimisesOrMaximises) {
  for (bool present : {true, false}) {
    SCOPED_TRACE(present);
    SetWindowManagerAnswer(present);
    // Buttons of the actions 22 and 23 are shown with or without the boxes.
    ActiveSkin(TestSkinPackage(
        "[BUTTON4]\r\nButtonImage=max.bmp\r\nAction=22\r\nAlign=1\r\nXcoord=62\r\nYcoord=3\r\nframe=3\r\n"
        "[BUTTON5]\r\nButtonImage=max.bmp\r\nAction=23\r\nAlign=1\r\nXcoord=82\r\nYcoord=3\r\nframe=3\r\n"));
    TWinSkinForm& form = Open();
    ExpectOffered(form, present);
    QTest::mouseDClick(window_.get(), Qt::LeftButton, {}, OnTheCaption(*window_));
    Settle(50);
    EXPECT_EQ(window_->isMaximized(), present);
    EXPECT_EQ(form.ShowState() == ssMaximized, present);
    struct Press {
      std::size_t Button;
      Qt::WindowState Reached;
    };
    for (const Press& p : {Press{3, Qt::WindowMaximized}, Press{4, Qt::WindowMinimized}}) {
      window_->showNormal();
      Settle(50);
      ASSERT_EQ(form.TitleButtons().size(), 5U);
      form.PerformTitleAction(*form.TitleButtons()[p.Button], QPoint());
      Settle(50);
      EXPECT_EQ((window_->windowState() & p.Reached) != 0, present) << p.Button;
    }
    window_.reset();
    skin_.reset();
    Settle();
  }
}

// A window manager started after the window was skinned, or one that
// ended, is found again when the window is activated or its system menu
// opened, and the caption follows.
TEST_F(SkinnedWindowAndItsManager, TheCaptionFollowsAWindowManagerComingAndGoing) {
  SetWindowManagerAnswer(false);
  ActiveSkin();
  TWinSkinForm& form = Open();
  ExpectOffered(form, false);
  SetWindowManagerAnswer(true);
  // Painting does not ask.
  window_->repaint();
  EXPECT_FALSE(form.CaptionButtons() & cbMaximize);
  ExpectOffered(form, true);
  const QRect button = form.Picture().Buttons.at(1).Bounds;
  EXPECT_EQ(form.ObjectAt(button.center()), form.TitleButtons().at(1).get());

  SetWindowManagerAnswer(false);
  QEvent deactivated(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(window_.get(), &deactivated);
  EXPECT_FALSE(form.Active());
  EXPECT_TRUE(form.CaptionButtons() & cbMaximize);
  QEvent activated(QEvent::WindowActivate);
  QCoreApplication::sendEvent(window_.get(), &activated);
  EXPECT_FALSE(form.CaptionButtons() & cbMaximize);
  EXPECT_EQ(form.ObjectAt(button.center()), nullptr);
  ExpectOffered(form, false);
}

TEST_F(SkinnedWindowAndItsManager, ARightClickOnTheCaptionOpensOnlyTheSystemMenu) {
  ActiveSkin();
  TWinSkinForm& form = Open();
  int requests = 0;
  window_->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(window_.get(), &QWidget::customContextMenuRequested, [&] { ++requests; });
  const QPoint caption(window_->width() / 2, TopHeight / 2);
  QTest::mouseClick(window_.get(), Qt::RightButton, {}, caption);
  QContextMenuEvent onCaption(QContextMenuEvent::Mouse, caption, window_->mapToGlobal(caption));
  QCoreApplication::sendEvent(window_.get(), &onCaption);
  Settle();
  EXPECT_TRUE(form.SystemMenu()->isVisible());
  EXPECT_EQ(requests, 0);
  form.SystemMenu()->hide();
  // Inside the frame the window's own menu is the window's business.
  const QPoint inside(window_->width() / 2, window_->height() / 2);
  QContextMenuEvent onClient(QContextMenuEvent::Mouse, inside, window_->mapToGlobal(inside));
  QCoreApplication::sendEvent(window_.get(), &onClient);
  Settle();
  EXPECT_EQ(requests, 1);
}

TEST_F(SkinnedWindowAndItsManager, LinksTakeTheSkinsHighlight) {
  TSkinData& data = ActiveSkin();
  Open();
  const QColor accent = data.Colours().Hilight;
  EXPECT_EQ(window_->palette().color(QPalette::Link), accent);
  EXPECT_EQ(window_->palette().color(QPalette::LinkVisited), accent);
}

// The stored skins leave the system-menu button without a picture of its
// own: it shows the window's icon.
TEST_F(SkinnedWindowAndItsManager, EveryStoredSkinShowsTheWindowIconInTheCaption) {
  const QColor iconColour(10, 200, 30);
  QPixmap pixmap(32, 32);
  pixmap.fill(iconColour);
  TSkinStore store;
  LoadStoredSkins(store);
  for (int i = 0; i < StoredSkinCount; ++i) {
    SCOPED_TRACE(i);
    skin_ = std::make_unique<TSkinData>();
    skin_->LoadFromCollection(store, i);
    ASSERT_TRUE(skin_->SkinLoaded());
    skin_->SetActive(true);
    window_ = std::make_unique<QMainWindow>();
    window_->setWindowIcon(QIcon(pixmap));
    window_->setCentralWidget(new QLabel("client"));
    window_->resize(300, 200);
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    Settle();
    TWinSkinForm* form = Manager().SkinnedWindow(window_.get());
    ASSERT_NE(form, nullptr);
    const TFramePicture& picture = form->Picture();
    const std::vector<TDataSkinSysButton>& buttons = skin_->Skin().SysButtons;
    bool found = false;
    for (std::size_t b = 0; b < buttons.size(); ++b) {
      if (!IsSystemMenuButton(buttons[b])) continue;
      found = true;
      ASSERT_TRUE(picture.Buttons[b].Shown);
      const QPoint centre = picture.Buttons[b].Bounds.center();
      EXPECT_EQ(At(picture.Strip, centre.x(), centre.y()), iconColour);
    }
    EXPECT_TRUE(found);
    window_.reset();
    skin_.reset();
    Settle();
  }
}

// Qt may keep a place a skinned (borderless) window never took; once the
// window is exposed the window system's word counts, and only under a
// window manager (without one nobody moves a window behind Qt's back).
TEST_F(SkinnedWindowAndItsManager, AnExposedWindowTakesThePlaceTheWindowSystemShows) {
  struct Case {
    const char* Name;
    bool Manager;
    bool Skinned;
    std::optional<QPoint> Shown;
    QPoint Expected;
  };
  const QPoint asked(120, 90);
  const Case cases[] = {
      {"shown elsewhere", true, true, QPoint(0, 0), QPoint(0, 0)},
      {"shown further on", true, true, QPoint(321, 123), QPoint(321, 123)},
      {"shown where asked", true, true, asked, asked},
      {"nothing to ask", true, true, std::nullopt, asked},
      {"no window manager", false, true, QPoint(0, 0), asked},
      {"the window system's own frame", true, false, QPoint(0, 0), asked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetWindowManagerAnswer(c.Manager);
    SetWindowOriginAnswer(c.Shown);
    skin_ = LoadTestSkin();
    skin_->SetActive(true);
    QDialog dialog;
    // The skin leaves a window of Tag 99 alone.
    if (!c.Skinned) dialog.setProperty("Tag", 99);
    dialog.resize(200, 120);
    dialog.move(asked);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Settle();
    EXPECT_EQ(Manager().SkinnedWindow(&dialog) != nullptr, c.Skinned);
    EXPECT_EQ(dialog.frameGeometry().topLeft(), c.Expected);
    dialog.hide();
    skin_.reset();
    Settle();
  }
}

// A skinned dialog shown again and again opens where it was put, and Qt
// knows the place the window system shows it at: a popup opens next to
// what it belongs to and the place stored on closing is the right one.
TEST_F(SkinnedWindowAndItsManager, DialogsShownAgainKeepTheirPlaceUnderAWindowManager) {
  if (!WindowManagerRuns()) {
    GTEST_SKIP() << "needs an X display with a window manager (openbox under xvfb-run)";
  }
  skin_ = LoadTestSkin();
  skin_->SetActive(true);
  const QPoint asked(333, 222);
  for (int showing = 0; showing < 12; ++showing) {
    SCOPED_TRACE(showing);
    QDialog dialog;
    dialog.resize(240, 160);
    dialog.move(asked);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_NE(Manager().SkinnedWindow(&dialog), nullptr);
    ASSERT_NE(dialog.windowHandle(), nullptr);
    // The window manager has framed the window once X shows it where
    // it was put.
    ASSERT_TRUE(QTest::qWaitFor([&] { return WindowOriginOnScreen(*dialog.windowHandle()) == asked; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.geometry().topLeft() == asked; }))
        << dialog.geometry().x() << "," << dialog.geometry().y();
    dialog.hide();
    Settle();
  }
}

// Switching between the window system's frame and the skin's keeps the
// visible window where it is, however often it happens.
TEST_F(SkinnedWindowAndItsManager, SkinSwitchesKeepThePlaceUnderAWindowManager) {
  if (!WindowManagerRuns()) {
    GTEST_SKIP() << "needs an X display with a window manager (openbox under xvfb-run)";
  }
  // The component (and with it the manager) is there before the window
  // is first activated; it is switched on only later.
  skin_ = LoadTestSkin();
  ASSERT_TRUE(OpenFramedByTheWindowManager());
  const QPoint corner = window_->frameGeometry().topLeft();
  const QRect client = window_->geometry();
  for (int trip = 0; trip < 4; ++trip) {
    SCOPED_TRACE(trip);
    skin_->SetActive(true);
    RunAction();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Manager().SkinnedWindow(window_.get()) != nullptr; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->frameGeometry().topLeft() == corner; }))
        << window_->frameGeometry().x() << "," << window_->frameGeometry().y();
    skin_->SetActive(false);
    RunAction();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->geometry() == client; }))
        << window_->geometry().x() << "," << window_->geometry().y() << " " << window_->geometry().width() << "x"
        << window_->geometry().height() << " for " << client.x() << "," << client.y() << " " << client.width() << "x"
        << client.height();
    EXPECT_EQ(window_->frameGeometry().topLeft(), corner);
  }
}

// Drags the caption from a point on the screen by an offset with the real
// pointer, as a user does; false where xdotool is not installed.
bool DragWithThePointer(QPoint from, QPoint by) {
  const QString tool = QStandardPaths::findExecutable("xdotool");
  if (tool.isEmpty()) return false;
  const QPoint to = from + by;
  const QStringList steps = {"mousemove", QString::number(from.x()), QString::number(from.y()), "sleep", "0.1",
                             "mousedown", "1", "sleep", "0.1",
                             "mousemove", QString::number(from.x() + by.x() / 2), QString::number(from.y() + by.y() / 2),
                             "sleep", "0.1", "mousemove", QString::number(to.x()), QString::number(to.y()), "sleep", "0.2",
                             "mouseup", "1"};
  QProcess drag;
  drag.start(tool, steps);
  // The drag runs while this thread answers the window manager.
  return QTest::qWaitFor([&] { return drag.state() == QProcess::NotRunning; }, 10000) && drag.exitCode() == 0;
}

// A user drags the skinned window, switches to the plain look and back
// many times, and switches while the window is maximised in either look:
// the visible window keeps its place and its client size through all of
// it, it is restored to the place it had before it was maximised, and
// after each switch it is drawn active.
TEST_F(SkinnedWindowAndItsManager, DragsAndSwitchesKeepThePlaceUnderAWindowManager) {
  if (!WindowManagerRuns()) {
    GTEST_SKIP() << "needs an X display with a window manager (openbox under xvfb-run)";
  }
  skin_ = LoadTestSkin();
  ASSERT_TRUE(OpenFramedByTheWindowManager());
  const QSize client = window_->size();
  const QMargins skinFrame(EdgeWidth, TopHeight, EdgeWidth, BottomHeight);
  const auto skinned = [&](bool on) {
    skin_->SetActive(on);
    RunAction();
    return QTest::qWaitFor([&] { return (Manager().SkinnedWindow(window_.get()) != nullptr) == on; });
  };
  const auto shownAt = [&](QPoint corner, QSize size) {
    return QTest::qWaitFor([&] {
      return window_->frameGeometry().topLeft() == corner && window_->size() == size &&
             WindowOriginOnScreen(*window_->windowHandle()) == window_->geometry().topLeft();
    });
  };
  const auto where = [&] {
    const QRect f = window_->frameGeometry();
    return QString("%1,%2 %3x%4").arg(f.x()).arg(f.y()).arg(window_->width()).arg(window_->height()).toStdString();
  };
  QPoint corner = window_->frameGeometry().topLeft();
  const bool pointer = !QStandardPaths::findExecutable("xdotool").isEmpty();
  for (int trip = 0; trip < 10; ++trip) {
    SCOPED_TRACE(trip);
    ASSERT_TRUE(skinned(true));
    ASSERT_TRUE(shownAt(corner, client.grownBy(skinFrame))) << where();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->isActiveWindow(); }));
    EXPECT_TRUE(Manager().SkinnedWindow(window_.get())->Active());
    const QPoint by(trip % 2 ? 37 : -23, trip % 3 ? 29 : -17);
    if (pointer) {
      ASSERT_TRUE(DragWithThePointer(corner + QPoint(window_->width() / 2, TopHeight / 2), by));
    } else {
      ASSERT_TRUE(AskToPlaceWindow(*window_->windowHandle(), corner + by));
    }
    // The window manager moves the window from where the pointer was when
    // the move began: it is wherever the drag left it.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return window_->frameGeometry().topLeft() != corner &&
             WindowOriginOnScreen(*window_->windowHandle()) == window_->geometry().topLeft();
    })) << where();
    Settle(150);
    corner = window_->frameGeometry().topLeft();
    ASSERT_TRUE(skinned(false));
    EXPECT_TRUE(shownAt(corner, client)) << where();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->isActiveWindow(); }));
    corner = window_->frameGeometry().topLeft();
  }
  for (int trip = 0; trip < 3; ++trip) {
    SCOPED_TRACE(trip);
    // Maximised with the skin, restored in the plain look.
    ASSERT_TRUE(skinned(true));
    ASSERT_TRUE(shownAt(corner, client.grownBy(skinFrame))) << where();
    window_->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->width() > client.width() + 100; }));
    Settle(200);
    ASSERT_TRUE(skinned(false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window_->windowState() & Qt::WindowMaximized) != 0; }));
    Settle(200);
    window_->showNormal();
    EXPECT_TRUE(shownAt(corner, client)) << where();
    // Maximised in the plain look, restored with the skin.
    window_->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->width() > client.width() + 100; }));
    Settle(200);
    ASSERT_TRUE(skinned(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window_->windowState() & Qt::WindowMaximized) != 0; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->isActiveWindow(); }));
    Settle(200);
    window_->showNormal();
    EXPECT_TRUE(shownAt(corner, client.grownBy(skinFrame))) << where();
    ASSERT_TRUE(skinned(false));
    EXPECT_TRUE(shownAt(corner, client)) << where();
  }
}

// Minimised by the skin's system menu and restored from the window
// manager's side (a task bar or pager activates it), the window comes
// back as it was the next time it is hidden and shown, as the main
// window is around the viewer and at a skin switch.
TEST_F(SkinnedWindowAndItsManager, AWindowRestoredByTheWindowManagerIsShownAgainUnderAWindowManager) {
  if (!WindowManagerRuns()) {
    GTEST_SKIP() << "needs an X display with a window manager (openbox under xvfb-run)";
  }
  ActiveSkin();
  TWinSkinForm& form = Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  QMenu* menu = form.SystemMenu();
  ASSERT_NE(menu, nullptr);
  QAction* minimise = menu->findChild<QAction*>("scMinimize");
  ASSERT_NE(minimise, nullptr);
  minimise->trigger();
  // Minimised once the window manager has taken it off the screen.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->windowHandle()->isExposed(); }));
  Settle(100);
  ASSERT_TRUE(ActivateAsAPager(*window_->windowHandle()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return (window_->windowState() & Qt::WindowMinimized) == 0; }))
      << "the window manager did not restore the window";
  Settle(100);
  window_->hide();
  Settle(100);
  window_->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  Settle(300);
  EXPECT_FALSE(window_->windowState() & Qt::WindowMinimized);
  EXPECT_TRUE(window_->windowHandle()->isExposed());
}

// Qt can keep a place the window manager reported while it framed the
// skinned window (its new frame's corner, 0,0) after the one check made
// when the window was first exposed: giving the frame back puts the
// plain window where the skinned one is shown, not at that place.
TEST_F(SkinnedWindowAndItsManager, TheFrameGivenBackTakesThePlaceTheWindowIsShownAt) {
  SetWindowManagerAnswer(true);
  ActiveSkin();
  Open();
  const QPoint shown = window_->pos() + QPoint(37, 23);
  SetWindowOriginAnswer(shown);
  skin_->SetActive(false);
  RunAction();
  Settle();
  ASSERT_EQ(Manager().SkinnedWindow(window_.get()), nullptr);
  ASSERT_FALSE(window_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(window_->frameGeometry().topLeft(), shown)
      << window_->frameGeometry().x() << "," << window_->frameGeometry().y();
}

// On a bare X server (xvfb-run without a window manager; skipped
// elsewhere): nothing is maximised there, and openbox started later is
// followed at once, without the window being touched, and then maximises
// and restores it through the skin's button and system menu.
class SkinnedWindowStartedWithoutAWindowManager : public SkinnedWindowAndItsManager {};

TEST_F(SkinnedWindowStartedWithoutAWindowManager, MaximizeComesWithOpenbox) {
  if (QGuiApplication::platformName() != "xcb" || HasWindowManager()) {
    GTEST_SKIP() << "needs an X display without a window manager (xvfb-run)";
  }
  ActiveSkin();
  TWinSkinForm& form = Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  const QRect normal = window_->geometry();
  ExpectOffered(form, false);
  form.SystemMenu()->hide();
  QTest::mouseDClick(window_.get(), Qt::LeftButton, {}, OnTheCaption(*window_));
  Settle(200);
  EXPECT_EQ(window_->windowState(), Qt::WindowNoState);
  EXPECT_EQ(window_->geometry(), normal);

  if (QStandardPaths::findExecutable("openbox").isEmpty()) GTEST_SKIP() << "openbox is not installed";
  QProcess openbox;
  const TScopeExit stop([&] {
    openbox.terminate();
    if (!openbox.waitForFinished(5000)) openbox.kill();
    openbox.waitForFinished(5000);
  });
  openbox.start("openbox", {"--sm-disable"});
  ASSERT_TRUE(openbox.waitForStarted());
  ASSERT_TRUE(QTest::qWaitFor([&] { return (form.CaptionButtons() & cbMaximize) != 0; }, 10000))
      << "the window manager's check window went unnoticed";
  // openbox names its check window before it takes the windows over.
  Settle(1000);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  const QRect before = window_->geometry();
  const QRect whole = window_->screen()->availableGeometry();

  const QPoint button = form.Picture().Buttons.at(1).Bounds.center();
  ASSERT_EQ(form.ObjectAt(button), form.TitleButtons().at(1).get());
  QTest::mouseMove(window_.get(), button);
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, button);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window_->isMaximized() && window_->geometry() == whole; }, 10000))
      << "maximised by the title button: " << window_->geometry().width() << "x" << window_->geometry().height();
  QAction* restore = form.SystemMenu()->findChild<QAction*>("scRestore");
  ASSERT_TRUE(restore->isEnabled());
  restore->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window_->isMaximized() && window_->geometry() == before; }, 10000))
      << "restored: " << window_->geometry().x() << "," << window_->geometry().y() << " "
      << window_->geometry().width() << "x" << window_->geometry().height();

  QAction* maximise = form.SystemMenu()->findChild<QAction*>("scMaximize");
  ASSERT_TRUE(maximise->isEnabled());
  maximise->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return window_->isMaximized() && window_->geometry() == whole; }, 10000))
      << "maximised by the system menu";
  EXPECT_FALSE(form.SystemMenu()->findChild<QAction*>("scMaximize")->isEnabled());
  form.SystemMenu()->findChild<QAction*>("scRestore")->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window_->isMaximized() && window_->geometry() == before; }, 10000));
}

}  // namespace
