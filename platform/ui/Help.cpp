/*
 * Forwards help requests to the one installed engine, kept in a function-local static, and turns a
 * null file name into an empty string.
 */
#include "platform/ui/Help.h"

#include <utility>

namespace {

THelpEngine& Engine() {
  static THelpEngine engine;
  return engine;
}

}  // namespace

bool WinHelpA(HWND window, const char* helpFile, UINT command, std::uintptr_t data) {
  if (!Engine()) return false;
  return Engine()(window, helpFile ? helpFile : "", command, data);
}

THelpEngine SetHelpEngine(THelpEngine engine) { return std::exchange(Engine(), std::move(engine)); }
