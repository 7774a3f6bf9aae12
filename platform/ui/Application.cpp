/*
 * Owns the forms and drives them from showing to closing. Adopt ties each form's OnClosed to
 * FormClosed, which turns the closing of the main form into Terminate. Terminate sets a flag and
 * posts to a window kept only for waking, so a loop waiting on the message queue gets to see the
 * flag.
 */
#include "platform/ui/Application.h"

#include <chrono>

TApplication Application;

TApplication::TApplication() : WakeHandle(MessageQueue::RegisterWindow([](const TMessage&) {})) {}

TApplication::~TApplication() {
  // Forms go first, so a Terminate called while they are destroyed still has a registered window
  // to post to.
  DestroyForms();
  MessageQueue::UnregisterWindow(WakeHandle);
}

void TApplication::Initialize() { IsTerminated = false; }

void TApplication::Adopt(std::unique_ptr<TForm> form) {
  if (!Main) Main = form.get();
  form->OnClosed = [this, closed = form.get()] { FormClosed(*closed); };
  Forms.push_back(std::move(form));
}

void TApplication::Run() {
  if (!Main) return;
  if (!IsTerminated) {
    Main->Show();
    Main->Activate();
  }
  if (!IsTerminated && !Main->Closed()) {
    if (RunLoop)
      RunLoop(*this);
    else
      HeadlessLoop();
  }
  // Main is tested again because a handler may have called DestroyForms during the loop.
  if (Main && !Main->Closed()) Main->Close();
}

void TApplication::HeadlessLoop() {
  while (!IsTerminated) {
    if (MessageQueue::DispatchOne()) continue;
    // Tests the flag again, so an idle handler that terminates does not lead into the wait.
    if (RunIdleHandlers() || IsTerminated) continue;
    // Terminate posts to wake this; the timeout only guards against a lost wake.
    MessageQueue::WaitForMessage(std::chrono::seconds(1));
  }
}

std::size_t TApplication::ProcessMessages() {
  std::size_t delivered = 0;
  while (MessageQueue::DispatchOne()) ++delivered;
  return delivered;
}

void TApplication::Terminate() {
  IsTerminated = true;
  PostMessage(WakeHandle, WM_QUIT, 0, 0);
}

int TApplication::AddIdleHandler(std::function<bool()> handler) {
  const int id = NextIdleId++;
  IdleHandlers.push_back({id, std::move(handler)});
  return id;
}

void TApplication::RemoveIdleHandler(int id) {
  std::erase_if(IdleHandlers, [id](const IdleHandler& h) { return h.Id == id; });
}

bool TApplication::RunIdleHandlers() {
  // A handler may add or remove handlers, so run from a copy.
  const std::vector<IdleHandler> handlers = IdleHandlers;
  bool more = false;
  // No early exit: each handler gets its turn, even one removed earlier in this pass.
  for (const IdleHandler& h : handlers)
    if (h.Handler && h.Handler()) more = true;
  return more;
}

TApplication::TRunLoop TApplication::SetRunLoop(TRunLoop loop) {
  return std::exchange(RunLoop, std::move(loop));
}

bool TApplication::HelpCommand(UINT command, std::uintptr_t data) {
  if (HelpFile.empty()) return false;
  return WinHelpA(Main ? Main->Handle() : 0, HelpFile.c_str(), command, data);
}

bool TApplication::HelpJump(const std::string& topic) {
  if (!HelpCommand(HELP_CONTENTS, 0)) return false;
  // The topic Intro gives JumpID("","Intro").
  const std::string macro = R"(JumpID("",")" + topic + R"("))";
  return HelpCommand(HELP_COMMAND, reinterpret_cast<std::uintptr_t>(macro.c_str()));
}

void TApplication::DestroyForms() {
  // Cleared first, so a form that closes while being destroyed does not match in FormClosed.
  Main = nullptr;
  while (!Forms.empty()) Forms.pop_back();
  IsTerminated = false;
}

void TApplication::FormClosed(const TForm& form) {
  if (&form == Main) Terminate();
}
