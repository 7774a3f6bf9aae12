/*
 * Raises real signals in the test process: a pending one makes the descriptor of TStopSignals
 * readable, Take consumes it, and destruction puts the earlier handler back.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include "platform/ui/StopSignals.h"

namespace {

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  // A timeout of zero looks at the present state without waiting.
  return poll(&p, 1, 0) == 1;
}

TEST(StopSignals, EachStopSignalIsReportedOnTheDescriptorAndTheOldActionReturns) {
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(number);
    struct sigaction before {};
    sigaction(number, nullptr, &before);
    {
      TStopSignals signals;
      EXPECT_FALSE(Readable(signals.Fd()));
      EXPECT_FALSE(signals.Take());
      raise(number);
      EXPECT_TRUE(Readable(signals.Fd()));
      EXPECT_TRUE(signals.Take());
      EXPECT_FALSE(Readable(signals.Fd()));
    }
    struct sigaction after {};
    sigaction(number, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
  }
}

TEST(StopSignalsDeathTest, ASecondSignalTakesTheDefaultAction) {
  // The statement runs in a child process; reaching exit(0) there would mean the second SIGTERM
  // had not killed it.
  EXPECT_EXIT(
      {
        TStopSignals signals;
        raise(SIGTERM);
        signals.Take();
        raise(SIGTERM);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
