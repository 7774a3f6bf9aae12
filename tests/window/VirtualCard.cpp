/*
 * Builds the card by passing component and error straight to MakeSimulatedCard.
 */
#include "VirtualCard.h"

#include "platform/sound/simulated/SimulatedCard.h"

std::unique_ptr<SoundSystem> MakeVirtualCard(const std::string& component, std::string& error) {
  return MakeSimulatedCard(component, {}, true, error);
}
