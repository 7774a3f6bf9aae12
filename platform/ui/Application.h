#pragma once
// The application object: it owns the forms, runs the message loop and passes
// help requests on. One global, `Application`, as the program entry expects:
//
//   Application.Initialize();
//   Application.CreateForm(MainForm);
//   Application.Run();
//   Application.DestroyForms();

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/ui/Form.h"
#include "platform/ui/Help.h"

class TApplication {
 public:
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  void Initialize();

  // Creates a form owned by the application, sets the reference, then runs
  // the form's OnCreate, so OnCreate already finds the reference set. The
  // first form created is the main form.
  template <typename T>
  requires std::is_base_of_v<TForm, T>
  void CreateForm(T*& reference) {
    auto form = std::make_unique<T>();
    T* created = form.get();
    reference = created;
    Adopt(std::move(form));
    created->DoCreate();
  }
  template <typename T>
  requires std::is_base_of_v<TForm, T> T& CreateForm() {
    T* created = nullptr;
    CreateForm(created);
    return *created;
  }
  TForm* MainForm() const { return Main; }

  // Shows the main form, activates it (its OnActivate runs once) and runs the
  // loop until Terminate or until the main form closes. A loop that ends by
  // Terminate closes the main form first, so its OnClose always runs.
  void Run();
  // Delivers what is queued, including what the handlers post meanwhile;
  // the number delivered. Idle handlers are not run.
  std::size_t ProcessMessages();
  // Safe from any thread: wakes a loop that waits.
  void Terminate();
  bool Terminated() const { return IsTerminated; }

  // Called when nothing is queued. A handler returns true when it has more to
  // do at once, false when the loop may wait for the next message.
  int AddIdleHandler(std::function<bool()> handler);
  void RemoveIdleHandler(int id);
  // Runs every idle handler once; true when one of them has more to do.
  bool RunIdleHandlers();

  // A view installs its own loop (FLTK's, the console's poll); it must return
  // once Terminated() is true. An empty loop puts back the headless one,
  // which waits on the message queue and runs the idle handlers.
  using TRunLoop = std::function<void(TApplication&)>;
  TRunLoop SetRunLoop(TRunLoop loop);

  std::string HelpFile;
  // Passes the request to the help engine on behalf of the main form; false
  // without a help file or when the engine refuses.
  bool HelpCommand(UINT command, std::uintptr_t data);
  // The contents page, then the topic, which is asked for only if the
  // contents page was shown.
  bool HelpJump(const std::string& topic);

  // Destroys the forms, newest first, and makes the application ready for a
  // new run; references to the forms dangle afterwards.
  void DestroyForms();

 private:
  void Adopt(std::unique_ptr<TForm> form);
  void FormClosed(const TForm& form);
  void HeadlessLoop();

  struct IdleHandler {
    int Id;
    std::function<bool()> Handler;
  };

  std::vector<std::unique_ptr<TForm>> Forms;
  TForm* Main = nullptr;
  std::atomic<bool> IsTerminated{false};
  HWND WakeHandle = 0;
  std::vector<IdleHandler> IdleHandlers;
  int NextIdleId = 1;
  TRunLoop RunLoop;
};

extern TApplication Application;
