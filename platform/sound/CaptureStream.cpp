#include "platform/sound/CaptureStream.h"

std::mutex& TCaptureDriver::Lock() const { return Stream->Lock; }
std::condition_variable& TCaptureDriver::Wake() const { return Stream->Wake; }
void TCaptureDriver::Complete() { Stream->Complete(); }
bool TCaptureDriver::IsOpen() const { return Stream->Opened; }
bool TCaptureDriver::IsRecording() const { return Stream->Recording; }
bool TCaptureDriver::Empty() const { return Stream->Queued.empty(); }
TBlock& TCaptureDriver::Head() const { return Stream->Queued.front(); }
unsigned TCaptureDriver::FrameBytes() const { return Stream->FrameBytes; }

TCaptureStream::TCaptureStream(std::unique_ptr<TCaptureDriver> driver) : Owned(std::move(driver)) {
  Owned->Stream = this;
}

// The thread stops here, in the body, before any member goes: the driver it
// calls is one of them.
TCaptureStream::~TCaptureStream() {
  std::unique_lock lock(Lock);
  StopThread(lock);
}

TCardError TCaptureStream::Query(const TAudioFormat& format) {
  if (!Owned->Accepts(format)) return TCardError::ceBadFormat;
  std::lock_guard lock(Lock);
  return Owned->Query(format);
}

TCardError TCaptureStream::Open(const TAudioFormat& format, TBlockSink sink) {
  if (!Owned->Accepts(format)) return TCardError::ceBadFormat;
  std::lock_guard lock(Lock);
  if (Opened) return TCardError::ceBusy;
  if (const TCardError opened = Owned->OpenDevice(format); opened != TCardError::ceNone) {
    return opened;
  }
  Opened = true;
  Recording = false;
  FrameBytes = format.FrameBytes;
  Sink = std::move(sink);
  Queued.clear();
  return TCardError::ceNone;
}

TCardError TCaptureStream::Queue(const TBlock& block) {
  std::lock_guard lock(Lock);
  if (!Opened) return TCardError::ceFailed;
  if (const TCardError refused = Owned->MayQueue(); refused != TCardError::ceNone) return refused;
  TBlock& queued = Queued.emplace_back(block);
  queued.Filled = 0;
  Wake.notify_all();
  return TCardError::ceNone;
}

TCardError TCaptureStream::Start() {
  std::lock_guard lock(Lock);
  if (!Opened) return TCardError::ceFailed;
  if (Recording) return TCardError::ceNone;
  if (const TCardError started = Owned->StartDevice(); started != TCardError::ceNone)
    return started;
  Recording = true;
  if (Owned->FillsFromThread()) {
    Stopping = false;
    Worker = std::thread([this] { Run(); });
  }
  return TCardError::ceNone;
}

void TCaptureStream::StopThread(std::unique_lock<std::mutex>& lock) {
  if (!Worker.joinable()) return;
  Stopping = true;
  Wake.notify_all();
  lock.unlock();
  Worker.join();
  lock.lock();
  Stopping = false;
}

void TCaptureStream::Stop() {
  std::unique_lock lock(Lock);
  if (!Opened) return;
  StopThread(lock);
  Owned->StopDevice();
  Recording = false;
  while (!Queued.empty()) Complete();
}

TCardError TCaptureStream::Close() {
  std::unique_lock lock(Lock);
  if (!Opened) return TCardError::ceFailed;
  if (!Queued.empty()) return TCardError::ceStillQueued;
  StopThread(lock);
  Owned->CloseDevice();
  Recording = false;
  Opened = false;
  Sink = nullptr;
  return TCardError::ceNone;
}

void TCaptureStream::Detach() {
  std::unique_lock lock(Lock);
  StopThread(lock);
  Sink = nullptr;
}

// Handed on with Lock held, so blocks reach the sink in the order filled,
// also those handed back by a stop that overtakes the thread.
void TCaptureStream::Complete() {
  const TBlock head = Queued.front();
  Queued.pop_front();
  if (Sink) Sink(head);
}

// The head block stays queued while a driver fills it, so a stop finds it:
// only this thread takes blocks off the queue while it runs, and Stop and
// Close stop it before they do.
void TCaptureStream::Run() {
  std::unique_lock lock(Lock);
  while (!Stopping) {
    if (!Recording || Queued.empty() || !Owned->CanFill()) {
      Wake.wait(lock);
      continue;
    }
    Owned->FillHead(lock);
  }
}
