// The handheld meter's commands on the window: each passes on to the engine.

#include "engine/Averaging.h"
#include "engine/MeterState.h"
#include "engine/ReadingCommands.h"
#include "form/MainForm.h"

bool TMainForm::ResultShapeClick() { return ToggleRelative(MeterState, Display); }

void TMainForm::HoldCommand() { ToggleHold(MeterState, Display); }

void TMainForm::ModelCommand(char model) { SetModel(MeterState, model); }

void TMainForm::AverageCommand(int setting) { SetAverage(MeterState, setting); }
