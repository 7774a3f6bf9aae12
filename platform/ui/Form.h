#pragma once
// A window as a plain object: its own properties, the controls on it in
// stacking order, its events and a table of message handlers. The views draw
// it; the model only tells them what changed.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Component.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Messages.h"

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum class TPosition { poDesigned, poScreenCenter };
// Only caNone means anything here: it keeps the form open.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

struct TBorderIcons {
  bool SystemMenu = true;
  bool Minimize = true;
  bool Maximize = true;
  bool operator==(const TBorderIcons&) const = default;
};

// Virtual key codes of the keys a form is told about.
inline constexpr int VK_ESCAPE = 0x1B;

using TCloseEvent = std::function<void(TCloseAction& Action)>;
using TKeyEvent = std::function<void(int Key)>;
using TMessageHandler = std::function<void(const TMessage& Message)>;
// The control whose property changed, or null for a property of the form.
using TFormChangeEvent = std::function<void(TControl* Control)>;

class TForm : public TComponent {
  // Declared before the properties that report to it.
  TChangeNotifier FormNotifier;

 public:
  explicit TForm(TComponent* owner = nullptr);
  ~TForm() override;

  TProperty<std::string> Caption{FormNotifier};
  TProperty<TColor> Color{FormNotifier, clBtnFace};
  TProperty<TFont> Font{FormNotifier};
  TProperty<int> ClientWidth{FormNotifier, 0};
  TProperty<int> ClientHeight{FormNotifier, 0};
  TProperty<bool> DoubleBuffered{FormNotifier, false};
  TProperty<TFormBorderStyle> BorderStyle{FormNotifier, TFormBorderStyle::bsSizeable};
  TProperty<TBorderIcons> BorderIcons{FormNotifier};
  TProperty<TPosition> Position{FormNotifier, TPosition::poDesigned};
  TProperty<bool> Visible{FormNotifier, false};

  TNotifyEvent OnCreate;
  TNotifyEvent OnActivate;
  TCloseEvent OnClose;
  TMouseMoveEvent OnMouseMove;  // over the background, in client coordinates
  TKeyEvent OnKeyDown;          // a key pressed in the window, as a virtual key code
  // The menu of the right button and of the keys its entries name, as it
  // stands now; unset, the window has none.
  std::function<TMenu()> OnMenu;

  // The view's one hook for repainting: after any property of the form or of
  // one of its controls was assigned.
  TFormChangeEvent OnChange;
  // Once the form has closed, after OnClose let it: the owner of the form
  // (the application, whose loop ends with its main form) hears it here.
  TNotifyEvent OnClosed;

  // The form holds references: controls are members of the derived form and
  // must not outlive it. Inserting takes over the control's OnChanged.
  void InsertControl(TControl& control);
  void RemoveControl(TControl& control);
  const std::vector<TControl*>& Controls() const { return ControlList; }
  TControl* FindControl(std::string_view name) const;
  // The topmost visible control at a point of the client area, or null for
  // the background and for points outside the client area.
  TControl* ControlAt(int x, int y) const;

  // Pointer events from a view, in client coordinates: a control under the
  // pointer gets them in its own coordinates (and a control without a handler
  // swallows them); the background's mouse moves go to OnMouseMove.
  void MouseMove(int x, int y);
  void Click(int x, int y);
  void DblClick(int x, int y);
  // A key from a view: OnKeyDown, if set.
  void KeyDown(int key);

  // Registered with the message queue for the form's whole life, so a message
  // posted after the form is gone is dropped.
  HWND Handle() const { return WindowHandle; }
  // The way a method receives a message number (`BufferFull` for MM_WIM_DATA).
  // A second handler for the same number replaces the first. WM_CLOSE closes
  // the form unless a handler replaces that.
  void AddMessageHandler(UINT message, TMessageHandler handler);
  void Dispatch(const TMessage& message);

  // Runs OnCreate, once; the application calls it when it creates the form,
  // after the derived constructor has wired the events.
  void DoCreate();
  void Show();
  // The first activation raises OnActivate; the form stays active until it
  // closes, so coming back from another program raises nothing.
  void Activate();
  bool Active() const { return IsActive; }
  // Runs OnClose; true when the form closed (OnClose did not answer caNone).
  bool Close();
  bool Closed() const { return IsClosed; }

 private:
  std::vector<TControl*> ControlList;
  std::map<UINT, TMessageHandler> MessageTable;
  HWND WindowHandle = 0;
  bool Created = false;
  bool IsActive = false;
  bool IsClosed = false;
  bool Closing = false;
};
