/*
 * Gives the Qt window tests their shared setting. A global gtest environment creates the one
 * QApplication before the first test and destroys it after the last. Each WindowsTest gets a
 * program folder of its own with the English language file copied in and the recording handler
 * installed; TearDown undoes this in reverse. The helpers click named buttons, poll the event loop
 * until a condition holds, write a one-colour mark file, and run a check under each stored skin.
 */
#include "windows/windows_fixture.h"

#include <QAbstractButton>

#include <memory>

#include "core/strings.h"
#include "imaging/mark.h"
#include "skin/skin_child.h"
#include "skin/skin_controls.h"
#include "skin/skin_manager.h"
#include "skin/stored_skins.h"
#include "windows/form_support.h"

namespace {

// One application for the whole test program; Qt allows only one.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Static, because QApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "test_windows";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    SetApplicationTitle("Stampwise");
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

// Registering at namespace scope makes gtest own the environment and call it around the whole run.
[[maybe_unused]] ::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

void WindowsTest::SetUp() {
  SetProgramDir(dir_.Path());
  ForceDirectories(dir_.Path() + "language");
  const auto english = testsupport::ReadBytes(testsupport::SourceDir() + "/language/english");
  testsupport::WriteBytes(dir_.Path() + "language/english", english);
  SetGuiHandler(&handler_);
  CreateProgramInfo();
}

void WindowsTest::TearDown() {
  // Windows left over by a failed test must not answer the next one.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) dialog->reject();
  }
  // Lets the work queued by the rejections run while program info still exists.
  QCoreApplication::processEvents();
  FreeProgramInfo();
  SetGuiHandler(nullptr);
  SetProgramDir("");
}

void WindowsTest::SetText(int number, const std::string& text) {
  // The key is the number in decimal, e.g. 12 becomes "12".
  ProgramInfo().LanguageTexts.SetValue(std::to_string(number), text);
}

void ClickChild(QWidget* window, const char* name) {
  auto* button = window->findChild<QAbstractButton*>(name);
  // ASSERT here leaves only ClickChild, not the calling test; the message names the missing child.
  ASSERT_NE(button, nullptr) << name;
  QTest::mouseClick(button, Qt::LeftButton);
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    // done is always checked at least once, so a timeout of 0 still gets one check.
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(5);
  }
  return true;
}

std::string WriteOneColourMark(const std::string& folder, const std::string& name, int w, int h, TColor color) {
  TMark m;
  m.AddMark("");
  m.Layers[0].Record.SetPictureType(".bmp");
  m.Layers[0].Record.SetAnchor(0);
  m.Layers[0].Record.SetXOffset(0);
  m.Layers[0].Record.SetYOffset(0);
  m.Layers[0].Record.SetTransparency(0);
  m.Layers[0].Record.SetColorKeyOn(false);
  TBitmap solid(w, h, pf24bit);
  solid.Canvas().Brush.Color = color;
  solid.Canvas().FillRect(TRect{0, 0, w, h});
  m.Layers[0].Picture = solid;
  ForceDirectories(folder + "spm");
  const std::string path = folder + "spm/" + name + ".spm";
  EXPECT_TRUE(m.SaveMarkFile(0, path));
  return path;
}

void UnderEveryStoredSkin(const std::function<void(TSkinData&)>& check) {
  TSkinStore store;
  LoadStoredSkins(store);
  for (int i = 0; i < StoredSkinCount; ++i) {
    // Installed afresh for each skin, and removed at the end of the loop, so no skin inherits the
    // previous one's manager.
    InstallSkinManager();
    InstallSkinControls();
    auto skin = std::make_unique<TSkinData>();
    skin->LoadFromCollection(store, i);
    EXPECT_TRUE(skin->SkinLoaded());
    {
      SCOPED_TRACE(skin->SkinName());
      skin->SetActive(true);
      check(*skin);
    }
    // The skin is destroyed before its manager.
    skin.reset();
    DestroySkinManager();
    SetSkinManagerFactory(nullptr);
    SetSkinChildFactory(nullptr);
  }
}
