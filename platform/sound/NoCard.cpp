/*
 * Builds a card whose capture stream is a real TCaptureStream over a driver that answers
 * ceNoDevice, so callers get a stream object even here.
 */
#include "platform/sound/NoCard.h"

namespace {

// Nothing to record from: every format is refused before anything opens.
class TNoDriver final : public TCaptureDriver {
 public:
  bool Accepts(const TAudioFormat&) const override { return false; }
  TCardError Query(const TAudioFormat&) override { return TCardError::ceNoDevice; }
  TCardError OpenDevice(const TAudioFormat&) override { return TCardError::ceNoDevice; }
  TCardError StartDevice() override { return TCardError::ceNoDevice; }
  bool FillsFromThread() const override { return false; }
  bool CanFill() const override { return false; }
  // Fills nothing and leaves the lock as it was passed, in keeping with CanFill's false.
  void FillHead(std::unique_lock<std::mutex>&) override {}
};

}  // namespace

TNoCard::TNoCard() : TSoundCard("", 0), Stream(std::make_unique<TNoDriver>()) {}
