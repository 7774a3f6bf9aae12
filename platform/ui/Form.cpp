/*
 * Keeps a form's state and passes events from a view or the message queue to its controls and
 * handlers. Property changes, the form's own and those of inserted controls, all end in OnChange.
 * Pointer events go through ControlAt, and queued messages through Dispatch and the message table.
 * Closing is final: afterwards Show and Activate do nothing.
 */
#include "platform/ui/Form.h"

#include <algorithm>
#include <ranges>

TForm::TForm(TComponent* owner) : TComponent(owner) {
  FormNotifier.OnChanged = [this] {
    if (OnChange) OnChange(nullptr);
  };
  WindowHandle =
      MessageQueue::RegisterWindow([this](const TMessage& message) { Dispatch(message); });
  // An ordinary table entry, which is why AddMessageHandler can replace it.
  MessageTable[WM_CLOSE] = [this](const TMessage&) { Close(); };
}

// The controls are members of the derived form and already gone here, so
// they are not touched.
TForm::~TForm() { MessageQueue::UnregisterWindow(WindowHandle); }

void TForm::InsertControl(TControl& control) {
  // A second insertion changes nothing, so the control keeps its place in the stacking order.
  if (std::ranges::find(ControlList, &control) != ControlList.end()) return;
  ControlList.push_back(&control);
  control.OnChanged = [this, &control] {
    if (OnChange) OnChange(&control);
  };
}

void TForm::RemoveControl(TControl& control) {
  // A control that is not in the list keeps its OnChanged, which may belong to another form.
  if (std::erase(ControlList, &control) > 0) control.OnChanged = nullptr;
}

TControl* TForm::FindControl(std::string_view name) const {
  for (TControl* c : ControlList)
    if (c->Name == name) return c;
  return nullptr;
}

TControl* TForm::ControlAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight()) return nullptr;
  // Topmost first. (Reverse iterators rather than a reversed view: clang's
  // fuzzing builds cannot compile the standard library's views.)
  // NOLINTNEXTLINE(modernize-loop-convert)
  for (auto c = ControlList.rbegin(); c != ControlList.rend(); ++c)
    if ((*c)->Visible() && (*c)->Contains(x, y)) return *c;
  return nullptr;
}

void TForm::MouseMove(int x, int y) {
  // ControlAt returns null both for the background and for points outside, so without this test
  // outside points would reach OnMouseMove. With a width of 100, x runs from 0 to 99.
  if (x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight()) return;
  if (TControl* c = ControlAt(x, y)) {
    if (c->OnMouseMove) c->OnMouseMove(x - c->Left(), y - c->Top());
  } else if (OnMouseMove) {
    OnMouseMove(x, y);
  }
}

void TForm::Click(int x, int y) {
  if (TControl* c = ControlAt(x, y); c && c->OnClick) c->OnClick();
}

void TForm::DblClick(int x, int y) {
  if (TControl* c = ControlAt(x, y); c && c->OnDblClick) c->OnDblClick();
}

void TForm::KeyDown(int key) {
  if (OnKeyDown) OnKeyDown(key);
}

void TForm::AddMessageHandler(UINT message, TMessageHandler handler) {
  MessageTable[message] = std::move(handler);
}

void TForm::Dispatch(const TMessage& message) {
  auto found = MessageTable.find(message.Msg);
  if (found != MessageTable.end() && found->second) found->second(message);
}

void TForm::DoCreate() {
  if (Created) return;
  Created = true;
  if (OnCreate) OnCreate();
}

void TForm::Show() {
  if (IsClosed) return;
  Visible = true;
}

void TForm::Activate() {
  if (IsActive || IsClosed) return;
  IsActive = true;
  if (OnActivate) OnActivate();
}

bool TForm::Close() {
  // A Close called from within OnClose returns false here instead of raising OnClose again.
  if (IsClosed || Closing) return IsClosed;
  Closing = true;
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(action);
  Closing = false;
  if (action == TCloseAction::caNone) return false;
  // The state is settled before OnClosed runs, so its handler sees a closed form.
  IsClosed = true;
  IsActive = false;
  Visible = false;
  if (OnClosed) OnClosed();
  return true;
}
