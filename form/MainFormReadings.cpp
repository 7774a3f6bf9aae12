// The handheld meter's commands on the window: each passes on to the engine.

#include "engine/Averaging.h"
#include "engine/MeterState.h"
#include "engine/ReadingCommands.h"
#include "form/MainForm.h"

bool TMainForm::ResultShapeClick() {
  const bool taken = ToggleRelative(MeterState, Display);
  ShowDisplay();
  return taken;
}

void TMainForm::HoldCommand() {
  ToggleHold(MeterState, Display);
  ShowDisplay();
}

void TMainForm::ModelCommand(char model) { SetModel(MeterState, model); }

void TMainForm::AverageCommand(int setting) { SetAverage(MeterState, setting); }
