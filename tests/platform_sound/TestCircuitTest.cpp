// The test-circuit controls belong to the active card when it offers them, and
// to nobody otherwise: a card without them neither steps, nor ends, nor takes
// a component.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/sound/CardSystem.h"
#include "platform/sound/NoCard.h"
#include "platform/sound/TestCircuit.h"
#include "tests/platform_sound/scripted/ScriptedSoundSystem.h"

namespace {

void ExpectNoControls(const char* when) {
  TTestCircuitControls& controls = ActiveTestCircuit();
  EXPECT_FALSE(controls.RunIdle()) << when;
  EXPECT_FALSE(controls.Finished()) << when;
  std::string error;
  EXPECT_FALSE(controls.SetTestComponent("100nF", error)) << when;
  EXPECT_EQ(error, "this sound card has no simulated test circuit") << when;
}

TEST(TestCircuit, FollowTheActiveCard) {
  ExpectNoControls("the `none` card");

  auto card = std::make_unique<ScriptedSoundSystem>();
  ScriptedSoundSystem& scripted = *card;
  scripted.DeliverWhenIdle = true;
  SetActiveSoundSystem(std::move(card));
  EXPECT_EQ(&ActiveTestCircuit(), static_cast<TTestCircuitControls*>(&scripted));

  // Held as any card, it is still asked for its controls.
  std::unique_ptr<SoundSystem> previous = SetActiveCard(std::make_unique<TNoCard>());
  ExpectNoControls("a card without controls");
  SetActiveSoundSystem(std::move(previous));
  EXPECT_EQ(&ActiveTestCircuit(), static_cast<TTestCircuitControls*>(&scripted));

  SetActiveSoundSystem(nullptr);
  ExpectNoControls("the card put back to none");
}

}  // namespace
