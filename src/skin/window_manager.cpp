/*
 * Answers questions about the window system: whether a window manager is present, where a native
 * window's corner lies on the root window, which frame extents the manager will give it, whether
 * it marks the window maximised, whether the window holds the input focus, and whether an iconic
 * start hint can be turned into a normal one. On the xcb platform each question builds its own
 * TXcb, which borrows Qt's X connection and resolves the few xcb calls it needs from the library
 * already loaded. The presence answer is cached in TAnswer, found on first use and asked again
 * when TCheckWindowFilter sees the root's check property change. Tests can fix that answer, or set
 * an origin answer, which makes the placement, frame, maximised and focus questions return
 * nothing.
 */
#include "skin/window_manager.h"

#include <dlfcn.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
// Set only when the xcb header exists; together with QT_CONFIG(xcb) it picks the real X bodies
// below over the stubs.
#define SW_HAVE_XCB_TYPES 1
#endif

namespace {

// Kept stays empty until the first question. Given marks an answer set by a test, which
// FindWindowManagerAgain then leaves alone.
struct TAnswer {
  std::optional<bool> Kept;
  // Given by a test: kept until the test takes it back.
  bool Given = false;
};

TAnswer& Answer() {
  static TAnswer answer;
  return answer;
}

// Once set, WindowOriginOnScreen returns it as is, and the other per-window X questions answer
// nothing, so tests never touch the server.
std::optional<QPoint>& OriginAnswer() {
  static std::optional<QPoint> answer;
  return answer;
}

#if defined(SW_HAVE_XCB_TYPES) && QT_CONFIG(xcb)

// The X connection is Qt's own; the few calls go to the library the xcb
// platform has loaded already, so the program itself links no X library.
struct TXcbCalls {
  // Each pointer takes the exact type of the header's declaration, so calls are checked against
  // xcb's signatures while no xcb symbol is linked.
  decltype(&xcb_intern_atom) InternAtom = nullptr;
  decltype(&xcb_intern_atom_reply) InternAtomReply = nullptr;
  decltype(&xcb_get_property) GetProperty = nullptr;
  decltype(&xcb_get_property_reply) GetPropertyReply = nullptr;
  decltype(&xcb_get_property_value) PropertyValue = nullptr;
  decltype(&xcb_get_property_value_length) PropertyValueLength = nullptr;
  decltype(&xcb_get_setup) GetSetup = nullptr;
  decltype(&xcb_setup_roots_iterator) RootsIterator = nullptr;
  decltype(&xcb_translate_coordinates) TranslateCoordinates = nullptr;
  decltype(&xcb_translate_coordinates_reply) TranslateCoordinatesReply = nullptr;
  decltype(&xcb_configure_window) ConfigureWindow = nullptr;
  decltype(&xcb_change_property) ChangeProperty = nullptr;
  decltype(&xcb_delete_property) DeleteProperty = nullptr;
  decltype(&xcb_send_event) SendEvent = nullptr;
  decltype(&xcb_get_input_focus) GetInputFocus = nullptr;
  decltype(&xcb_get_input_focus_reply) GetInputFocusReply = nullptr;
  decltype(&xcb_flush) Flush = nullptr;
  // One unresolved symbol is enough to make the whole set unusable, so no question runs with a
  // null call.
  bool Complete() const {
    return InternAtom && InternAtomReply && GetProperty && GetPropertyReply && PropertyValue && PropertyValueLength &&
           GetSetup && RootsIterator && TranslateCoordinates && TranslateCoordinatesReply && ConfigureWindow &&
           ChangeProperty && DeleteProperty && SendEvent && GetInputFocus && GetInputFocusReply && Flush;
  }
};

template <typename F>
void Resolve(void* library, const char* name, F& into) {
  // A name dlsym cannot find leaves the pointer null, which Complete then catches.
  into = reinterpret_cast<F>(dlsym(library, name));
}

// The window a property of type WINDOW names, or 0.
xcb_window_t WindowProperty(const TXcbCalls& x, xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  // Asks for one 32-bit item of type WINDOW at offset 0 without deleting the property.
  xcb_get_property_reply_t* reply =
      x.GetPropertyReply(c, x.GetProperty(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
  if (reply == nullptr) return 0;
  xcb_window_t named = 0;
  // A property of another type, another format or fewer than 4 bytes gives 0 rather than a partial
  // read.
  if (reply->type == XCB_ATOM_WINDOW && reply->format == 32 && x.PropertyValueLength(reply) >= 4) {
    std::memcpy(&named, x.PropertyValue(reply), sizeof named);
  }
  // xcb replies are allocated with malloc and belong to the caller, hence free here and after
  // every reply below.
  std::free(reply);
  return named;
}

// Qt's X connection and the calls, while the library stays open.
class TXcb {
 public:
  TXcb() {
    // On a platform other than X the interface is null, so the connection stays null, no library
    // is opened and Usable is false.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    connection_ = x11 ? x11->connection() : nullptr;
    if (connection_ == nullptr) return;
    // RTLD_NOLOAD only returns a handle when libxcb is already in the process; the destructor's
    // dlclose then drops just this extra reference.
    library_ = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (library_ == nullptr) return;
    Resolve(library_, "xcb_intern_atom", calls_.InternAtom);
    Resolve(library_, "xcb_intern_atom_reply", calls_.InternAtomReply);
    Resolve(library_, "xcb_get_property", calls_.GetProperty);
    Resolve(library_, "xcb_get_property_reply", calls_.GetPropertyReply);
    Resolve(library_, "xcb_get_property_value", calls_.PropertyValue);
    Resolve(library_, "xcb_get_property_value_length", calls_.PropertyValueLength);
    Resolve(library_, "xcb_get_setup", calls_.GetSetup);
    Resolve(library_, "xcb_setup_roots_iterator", calls_.RootsIterator);
    Resolve(library_, "xcb_translate_coordinates", calls_.TranslateCoordinates);
    Resolve(library_, "xcb_translate_coordinates_reply", calls_.TranslateCoordinatesReply);
    Resolve(library_, "xcb_configure_window", calls_.ConfigureWindow);
    Resolve(library_, "xcb_change_property", calls_.ChangeProperty);
    Resolve(library_, "xcb_delete_property", calls_.DeleteProperty);
    Resolve(library_, "xcb_send_event", calls_.SendEvent);
    Resolve(library_, "xcb_get_input_focus", calls_.GetInputFocus);
    Resolve(library_, "xcb_get_input_focus_reply", calls_.GetInputFocusReply);
    Resolve(library_, "xcb_flush", calls_.Flush);
  }
  ~TXcb() {
    if (library_ != nullptr) dlclose(library_);
  }
  TXcb(const TXcb&) = delete;
  TXcb& operator=(const TXcb&) = delete;

  bool Usable() const { return library_ != nullptr && calls_.Complete(); }
  const TXcbCalls& Calls() const { return calls_; }
  xcb_connection_t* Connection() const { return connection_; }
  // Takes the first screen of the setup; callers reach it only after Usable has passed.
  const xcb_screen_t* Screen() const { return calls_.RootsIterator(calls_.GetSetup(connection_)).data; }

 private:
  xcb_connection_t* connection_ = nullptr;
  void* library_ = nullptr;
  TXcbCalls calls_;
};

// only_if_exists is 0 here, so the server makes the atom when it is new; a failed reply yields
// XCB_ATOM_NONE.
xcb_atom_t Atom(const TXcbCalls& x, xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      x.InternAtomReply(c, x.InternAtom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// A window manager that follows the desktop conventions names a check
// window on the root window, and that window names itself again.
constexpr char CheckWindowName[] = "_NET_SUPPORTING_WM_CHECK";

// The name is interned with only_if_exists set, so a name no client ever made comes back as NONE
// and reads as no manager. The check window must name itself: if the root names window W, W's own
// property must also name W.
std::optional<bool> AskX11() {
  const TXcb xcb;
  if (!xcb.Usable()) return std::nullopt;
  const TXcbCalls& x = xcb.Calls();
  xcb_connection_t* c = xcb.Connection();
  xcb_intern_atom_reply_t* atom = x.InternAtomReply(
      c, x.InternAtom(c, 1, static_cast<std::uint16_t>(sizeof CheckWindowName - 1), CheckWindowName), nullptr);
  const xcb_screen_t* screen = xcb.Screen();
  // Left empty when the atom or the screen cannot be had, which WindowManagerPresent counts as a
  // manager being present.
  std::optional<bool> found;
  if (atom != nullptr && screen != nullptr) {
    const xcb_window_t check = atom->atom == XCB_ATOM_NONE ? 0 : WindowProperty(x, c, screen->root, atom->atom);
    found = check != 0 && WindowProperty(x, c, check, atom->atom) == check;
  }
  std::free(atom);
  return found;
}

// Translates the window's 0,0 into root coordinates, so the answer is where its client area really
// stands, whatever frame the manager has put around it.
std::optional<QPoint> AskX11Origin(const QWindow& window) {
  if (QGuiApplication::platformName() != "xcb" || window.handle() == nullptr) return std::nullopt;
  const TXcb xcb;
  if (!xcb.Usable()) return std::nullopt;
  const xcb_screen_t* screen = xcb.Screen();
  if (screen == nullptr) return std::nullopt;
  const TXcbCalls& x = xcb.Calls();
  xcb_connection_t* c = xcb.Connection();
  xcb_translate_coordinates_reply_t* reply = x.TranslateCoordinatesReply(
      c, x.TranslateCoordinates(c, static_cast<xcb_window_t>(window.winId()), screen->root, 0, 0), nullptr);
  if (reply == nullptr) return std::nullopt;
  const QPoint origin(reply->dst_x, reply->dst_y);
  std::free(reply);
  return origin;
}

// Moves the X window directly, past Qt's own geometry; true means only that the request was sent,
// not that the manager kept it.
bool AskX11ToPlace(const QWindow& window, QPoint origin) {
  if (QGuiApplication::platformName() != "xcb" || window.handle() == nullptr) return false;
  const TXcb xcb;
  if (!xcb.Usable()) return false;
  const std::uint32_t place[] = {static_cast<std::uint32_t>(origin.x()), static_cast<std::uint32_t>(origin.y())};
  xcb.Calls().ConfigureWindow(xcb.Connection(), static_cast<xcb_window_t>(window.winId()),
                              XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
  xcb.Calls().Flush(xcb.Connection());
  return true;
}

// The frame extents a window has now: left, right, top, bottom.
std::optional<QMargins> ReadFrameExtents(const TXcbCalls& x, xcb_connection_t* c, xcb_window_t window,
                                         xcb_atom_t extents) {
  // Reads four CARDINALs: left, right, top, bottom.
  xcb_get_property_reply_t* reply =
      x.GetPropertyReply(c, x.GetProperty(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
  if (reply == nullptr) return std::nullopt;
  std::optional<QMargins> margins;
  // Exactly 16 bytes are required, so a short or longer property is not read as extents.
  if (reply->type == XCB_ATOM_CARDINAL && reply->format == 32 && x.PropertyValueLength(reply) == 16) {
    std::uint32_t v[4];
    std::memcpy(v, x.PropertyValue(reply), sizeof v);
    // A frame wider than any screen is not one.
    constexpr std::uint32_t most = 4096;
    if (v[0] <= most && v[1] <= most && v[2] <= most && v[3] <= most) {
      // The property's order is left, right, top, bottom, while QMargins takes left, top, right,
      // bottom: extents {2,2,30,2} become QMargins(2,30,2,2).
      margins = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                         static_cast<int>(v[3]));
    }
  }
  std::free(reply);
  return margins;
}

// The window manager answers the request by setting the extents on the
// window, a moment later; the old value is taken away first so that only
// its answer counts.
std::optional<QMargins> AskX11FrameExtents(const QWindow& window) {
  if (QGuiApplication::platformName() != "xcb" || window.handle() == nullptr) return std::nullopt;
  const TXcb xcb;
  if (!xcb.Usable()) return std::nullopt;
  const TXcbCalls& x = xcb.Calls();
  xcb_connection_t* c = xcb.Connection();
  const xcb_screen_t* screen = xcb.Screen();
  const xcb_atom_t request = Atom(x, c, "_NET_REQUEST_FRAME_EXTENTS");
  const xcb_atom_t extents = Atom(x, c, "_NET_FRAME_EXTENTS");
  if (screen == nullptr || request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window.winId());
  // Without this delete, extents left from an earlier frame would be read back as the answer.
  x.DeleteProperty(c, id, extents);
  xcb_client_message_event_t message;
  std::memset(&message, 0, sizeof message);
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = request;
  // Sent to the root with the substructure masks, the way client messages reach the window
  // manager.
  x.SendEvent(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
              reinterpret_cast<const char*>(&message));
  x.Flush(c);
  // A window manager answers within a few milliseconds; one that does not
  // know the request never does.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (std::optional<QMargins> found = ReadFrameExtents(x, c, id, extents)) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  return std::nullopt;
}

// Whether the window manager has marked a window maximised (in either
// direction) or full screen.
std::optional<bool> AskX11Maximised(const QWindow& window) {
  if (QGuiApplication::platformName() != "xcb" || window.handle() == nullptr) return std::nullopt;
  const TXcb xcb;
  if (!xcb.Usable()) return std::nullopt;
  const TXcbCalls& x = xcb.Calls();
  xcb_connection_t* c = xcb.Connection();
  // The atoms are interned once, on the first call, and kept for the rest of the process.
  static const xcb_atom_t state = Atom(x, c, "_NET_WM_STATE");
  static const xcb_atom_t marks[] = {Atom(x, c, "_NET_WM_STATE_MAXIMIZED_VERT"),
                                     Atom(x, c, "_NET_WM_STATE_MAXIMIZED_HORZ"),
                                     Atom(x, c, "_NET_WM_STATE_FULLSCREEN")};
  if (state == XCB_ATOM_NONE) return std::nullopt;
  xcb_get_property_reply_t* reply = x.GetPropertyReply(
      c, x.GetProperty(c, 0, static_cast<xcb_window_t>(window.winId()), state, XCB_ATOM_ATOM, 0, 32), nullptr);
  if (reply == nullptr) return std::nullopt;
  bool marked = false;
  if (reply->type == XCB_ATOM_ATOM && reply->format == 32) {
    // The length is in bytes, and each atom takes 4.
    const int count = x.PropertyValueLength(reply) / 4;
    const auto* atoms = static_cast<const xcb_atom_t*>(x.PropertyValue(reply));
    for (int i = 0; i < count && !marked; ++i) {
      for (xcb_atom_t mark : marks) marked = marked || (mark != XCB_ATOM_NONE && atoms[i] == mark);
    }
  }
  std::free(reply);
  return marked;
}

std::optional<bool> AskX11Focus(const QWindow& window) {
  if (QGuiApplication::platformName() != "xcb" || window.handle() == nullptr) return std::nullopt;
  const TXcb xcb;
  if (!xcb.Usable()) return std::nullopt;
  const TXcbCalls& x = xcb.Calls();
  xcb_connection_t* c = xcb.Connection();
  xcb_get_input_focus_reply_t* reply = x.GetInputFocusReply(c, x.GetInputFocus(c), nullptr);
  if (reply == nullptr) return std::nullopt;
  // Only the window's own id counts; focus held by another window, such as a child or the
  // manager's frame, gives false.
  const bool held = reply->focus == static_cast<xcb_window_t>(window.winId());
  std::free(reply);
  return held;
}

// The hints a window gives the window manager (ICCCM WM_HINTS): a flag
// word, then the input field and the state the window is to be shown in
// when it is mapped.
constexpr std::uint32_t HintsStateFlag = 1U << 1;
// Values of the initial-state field in WM_HINTS.
constexpr std::uint32_t NormalStart = 1;
constexpr std::uint32_t IconicStart = 3;

// Needs at least three words (flags, input, initial state) and takes at most nine. It rewrites the
// hints only when the state flag is set and the start is iconic, writing back the same length it
// read.
bool AskX11ForNormalStart(const QWindow& window) {
  if (QGuiApplication::platformName() != "xcb" || window.handle() == nullptr) return false;
  const TXcb xcb;
  if (!xcb.Usable()) return false;
  const TXcbCalls& x = xcb.Calls();
  xcb_connection_t* c = xcb.Connection();
  const auto id = static_cast<xcb_window_t>(window.winId());
  xcb_get_property_reply_t* reply =
      x.GetPropertyReply(c, x.GetProperty(c, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
  if (reply == nullptr) return false;
  std::uint32_t hints[9] = {};
  const int length = x.PropertyValueLength(reply);
  const bool read = reply->type == XCB_ATOM_WM_HINTS && reply->format == 32 && length >= 12 &&
                    length <= static_cast<int>(sizeof hints);
  if (read) std::memcpy(hints, x.PropertyValue(reply), static_cast<std::size_t>(length));
  std::free(reply);
  if (!read || !(hints[0] & HintsStateFlag) || hints[2] != IconicStart) return false;
  hints[2] = NormalStart;
  x.ChangeProperty(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                   static_cast<std::uint32_t>(length / 4), hints);
  x.Flush(c);
  return true;
}

// A window manager starting (or ending) names its check window on the root
// window anew: Qt has the X server report the root window's property
// changes, and every report passes here before Qt takes it.
class TCheckWindowFilter : public QAbstractNativeEventFilter {
 public:
  // Interned with only_if_exists 0, so the atom exists before any manager starts and a later
  // manager's first property change is still recognised.
  explicit TCheckWindowFilter(QObject& context) : context_(&context) {
    const TXcb xcb;
    if (!xcb.Usable()) return;
    const TXcbCalls& x = xcb.Calls();
    xcb_connection_t* c = xcb.Connection();
    xcb_intern_atom_reply_t* atom = x.InternAtomReply(
        c, x.InternAtom(c, 0, static_cast<std::uint16_t>(sizeof CheckWindowName - 1), CheckWindowName), nullptr);
    if (const xcb_screen_t* screen = xcb.Screen(); atom != nullptr && screen != nullptr) {
      atom_ = atom->atom;
      root_ = screen->root;
    }
    std::free(atom);
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (atom_ == XCB_ATOM_NONE || eventType != "xcb_generic_event_t" || message == nullptr) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The mask drops the sent-event bit, so property notifications relayed through SendEvent count
    // too.
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
    const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
    if (change->window != root_ || change->atom != atom_) return false;
    // Asked once the event is handled: no round trip to the server from
    // inside its event queue.
    QTimer::singleShot(0, context_, [] { FindWindowManagerAgain(); });
    // Returning false lets Qt handle the event as usual.
    return false;
  }

 private:
  QObject* context_;
  xcb_atom_t atom_ = XCB_ATOM_NONE;
  xcb_window_t root_ = 0;
};

// The caller owns the filter, and it stays installed until that pointer releases it.
std::unique_ptr<QAbstractNativeEventFilter> WatchCheckWindow(QObject& context) {
  if (QGuiApplication::platformName() != "xcb") return nullptr;
  auto filter = std::make_unique<TCheckWindowFilter>(context);
  QCoreApplication::instance()->installNativeEventFilter(filter.get());
  return filter;
}

#else

// Without X support every X question answers nothing and no filter is installed.
std::optional<bool> AskX11() { return std::nullopt; }
std::unique_ptr<QAbstractNativeEventFilter> WatchCheckWindow(QObject&) { return nullptr; }
std::optional<QPoint> AskX11Origin(const QWindow&) { return std::nullopt; }
bool AskX11ToPlace(const QWindow&, QPoint) { return false; }
bool AskX11ForNormalStart(const QWindow&) { return false; }
std::optional<QMargins> AskX11FrameExtents(const QWindow&) { return std::nullopt; }
std::optional<bool> AskX11Maximised(const QWindow&) { return std::nullopt; }
std::optional<bool> AskX11Focus(const QWindow&) { return std::nullopt; }

#endif

}  // namespace

// On xcb an unknown check counts as present: ("xcb", nullopt) gives true, ("xcb", false) gives
// false, ("eglfs", anything) gives false, and an unlisted platform gives true.
bool WindowManagerPresent(const std::string& platform, std::optional<bool> x11ManagerCheck) {
  if (platform == "xcb") return x11ManagerCheck.value_or(true);
  // Plain frame buffers and remote pictures have nobody to manage windows.
  for (const char* bare : {"minimal", "linuxfb", "eglfs", "vnc", "vkkhrdisplay"}) {
    if (platform == bare) return false;
  }
  // The compositors of Wayland, the other desktops, and the offscreen
  // platform, which keeps every state a window asks for, all play the part.
  return true;
}

namespace {

bool AskWindowSystem() {
  const std::string platform = QGuiApplication::platformName().toStdString();
  // The X server is asked only on the xcb platform; elsewhere the platform name alone decides.
  return WindowManagerPresent(platform, platform == "xcb" ? AskX11() : std::nullopt);
}

}  // namespace

bool HasWindowManager() {
  TAnswer& answer = Answer();
  // Asked once; later calls return the kept answer until FindWindowManagerAgain or a test replaces
  // it.
  if (!answer.Kept) answer.Kept = AskWindowSystem();
  return *answer.Kept;
}

void FindWindowManagerAgain() {
  TAnswer& answer = Answer();
  // An answer a test set stays until the test clears it.
  if (answer.Given) return;
  const std::optional<bool> kept = answer.Kept;
  answer.Kept = AskWindowSystem();
  // Nobody has acted on an answer not yet found.
  if (kept && *kept != *answer.Kept) emit TWindowManagerWatch::Instance().AnswerChanged(*answer.Kept);
}

// nullopt clears both the answer and the test mark, so the next HasWindowManager asks the window
// system again.
void SetWindowManagerAnswer(std::optional<bool> present) { Answer() = {present, present.has_value()}; }

// Parented to the application, so the watch and its native filter end with it.
TWindowManagerWatch::TWindowManagerWatch() : QObject(QCoreApplication::instance()) {
  checkWindow_ = WatchCheckWindow(*this);
}

TWindowManagerWatch::~TWindowManagerWatch() = default;

TWindowManagerWatch& TWindowManagerWatch::Instance() {
  // Made with the application and ended with it.
  static QPointer<TWindowManagerWatch> watch;
  // The QPointer empties once the application deletes the watch, and the next call then makes a
  // new one.
  if (!watch) watch = new TWindowManagerWatch();
  return *watch;
}

std::optional<QPoint> WindowOriginOnScreen(const QWindow& window) {
  // The test's origin is returned as given; otherwise the X server is asked.
  if (OriginAnswer()) return OriginAnswer();
  return AskX11Origin(window);
}

bool AskToPlaceWindow(const QWindow& window, QPoint origin) {
  // With a test origin set, nothing is sent and false is returned.
  if (OriginAnswer()) return false;
  return AskX11ToPlace(window, origin);
}

void SetWindowOriginAnswer(std::optional<QPoint> origin) { OriginAnswer() = origin; }

// Not held back by a test origin, unlike the questions around it.
bool ForgetIconicStart(const QWindow& window) { return AskX11ForNormalStart(window); }

std::optional<QMargins> AskFrameExtents(const QWindow& window) {
  // A test origin turns this into no answer, so callers fall back to the frame they have noted.
  if (OriginAnswer()) return std::nullopt;
  return AskX11FrameExtents(window);
}

std::optional<bool> ShownMaximised(const QWindow& window) {
  // Answers nothing under a test origin, so callers keep a place they see in the normal state.
  if (OriginAnswer()) return std::nullopt;
  return AskX11Maximised(window);
}

std::optional<bool> HoldsInputFocus(const QWindow& window) {
  // Answers nothing under a test origin or without X, and callers then leave Qt's activation as it
  // is.
  if (OriginAnswer()) return std::nullopt;
  return AskX11Focus(window);
}
