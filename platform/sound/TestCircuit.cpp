/*
 * Refuses a component change by default and puts the reason in error.
 */
#include "platform/sound/TestCircuit.h"

bool TTestCircuitControls::SetTestComponent(std::string_view, std::string& error) {
  error = "this sound card has no simulated test circuit";
  return false;
}
