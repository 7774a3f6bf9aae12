#pragma once
// What the component's tests share: a fake card, the message boxes shown, and
// a count of the images built.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeSoundCard.h"
#include "platform/ui/Dialogs.h"
#include "tonegen/ToneGen.h"

struct TShownBox {
  std::string Text;
  std::string Caption;
  UINT Type = 0;
};

class ToneGenTest : public testing::Test {
 protected:
  ToneGenTest() {
    Builds = 0;
    FailBuilds = false;
    PreviousAllocator = TToneGen::SetImageAllocator(CountingAllocator);
    PreviousHandler = SetMessageBoxHandler(
        [this](HWND, const std::string& text, const std::string& caption, UINT type) {
          Boxes.push_back({text, caption, type});
          return IDOK;
        });
  }
  ~ToneGenTest() override {
    SetMessageBoxHandler(PreviousHandler);
    TToneGen::SetImageAllocator(PreviousAllocator);
  }

  // Images asked for since the test began, and whether to refuse them.
  static inline int Builds = 0;
  static inline bool FailBuilds = false;

  TFakeCard Card;
  std::vector<TShownBox> Boxes;

  // A component that stays Designing, as in a form designer.
  struct TDesigner : TComponent {
    TDesigner() { SetDesigning(true); }
  };

 private:
  static std::unique_ptr<std::uint8_t[]> CountingAllocator(std::size_t size) {
    ++Builds;
    if (FailBuilds) return nullptr;
    return DefaultImageAllocator(size);
  }

  TImageAllocator PreviousAllocator = nullptr;
  TMessageBoxHandler PreviousHandler;
};

// The 16-bit mono sample at frame i of an image.
inline int Sample16(const std::uint8_t* image, std::int64_t i) {
  return static_cast<std::int16_t>(GetLE16(image + WaveHeaderSize + 2 * i));
}
