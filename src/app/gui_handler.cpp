/*
 * Maps each message-box kind to its look and default answer, and holds the installed handler in an
 * atomic pointer, so it can be set and read from different threads without a data race.
 */
#include "app/gui_handler.h"

#include <atomic>

namespace {
std::atomic<TGuiHandler*> g_handler{nullptr};
}  // namespace

TMsgStyle MsgStyleOfKind(TMsgKind kind) {
  switch (kind) {
    case mkError:
    case mkStop:
      return {TMsgIcon::Error, TMsgButtons::OK, 16, idOK};
    case mkWarning:
      return {TMsgIcon::Warning, TMsgButtons::OK, 48, idOK};
    case mkConfirm:
      return {TMsgIcon::Information, TMsgButtons::OKCancel, 65, idCancel};
    case mkQuestion:
      return {TMsgIcon::Question, TMsgButtons::YesNo, 36, idNo};
    // mkInformation and any cast number outside the six kinds land here.
    default:
      return {TMsgIcon::Information, TMsgButtons::OK, 64, idOK};
  }
}

void SetGuiHandler(TGuiHandler* handler) { g_handler.store(handler); }

TGuiHandler* GuiHandler() { return g_handler.load(); }
