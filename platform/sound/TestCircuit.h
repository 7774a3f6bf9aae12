#pragma once
// What a card that stands in for the meter's hardware can do beyond what every
// card does: keep virtual time that the program's idle loop steps, come to an
// end (a replayed recording), and hold a test circuit whose component can be
// changed while the meter runs. Only the cards that have such controls offer
// them; the program reaches them through the active card's controls below.

#include <string>
#include <string_view>

class TTestCircuitControls {
 public:
  virtual ~TTestCircuitControls() = default;

  // Called by the program's loop when it has nothing else to do. A card that
  // keeps virtual time delivers its next buffer here and returns true; one
  // that runs in real time returns false.
  virtual bool RunIdle() = 0;

  // True when the card has nothing more to deliver (a replayed recording that
  // has ended); the program then closes normally.
  virtual bool Finished() const { return false; }

  // Changes what is wired between the card's terminals. Only a card with a
  // test circuit of its own can; the others say why not in error.
  virtual bool SetTestComponent(std::string_view text, std::string& error);
};

// The controls of the active card (see CardSystem.h), or, for a card without
// any, controls that step nothing, never finish and have no circuit.
TTestCircuitControls& ActiveTestCircuit();
