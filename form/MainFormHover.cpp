// The target under the pointer lights up. Mouse moves come many times a
// second, so each colour is compared first and written only when it changes:
// only a real change repaints.

#include "engine/CalibrationCommands.h"
#include "engine/MeterState.h"
#include "form/MainForm.h"

void TMainForm::LightShape(TShape& shape) {
  // Only a shape in the plain button colour is lit; one in another colour keeps it. ResetShape is
  // not so careful and turns whatever colour it finds back to the plain one.
  if (shape.BrushColor() == ButtonColour) shape.BrushColor = ButtonLitColour;
}

void TMainForm::ResetShape(TShape& shape) {
  if (shape.BrushColor() != ButtonColour) shape.BrushColor = ButtonColour;
}

void TMainForm::LightLetter(TLabel& letter) {
  // Blue is the resting colour that LetterFont gives, so a letter in another colour is left alone.
  // SetFontColour keeps its height and weight.
  if (letter.Font().Color == clBlue) SetFontColour(letter, clRed);
}

void TMainForm::ResetLetter(TLabel& letter) {
  if (letter.Font().Color != clBlue) SetFontColour(letter, clBlue);
}

void TMainForm::ResetLetters() {
  ResetLetter(RLabel);
  ResetLetter(LLabel);
  ResetLetter(CLabel);
}

void TMainForm::ResetButtons() {
  ResetShape(CalShape);
  ResetShape(HelpShape);
  ResetShape(LevelShape);
  ResetShape(FreqShape);
}

// Also serves the knob and its selector dot, which pass their moves here, so the pointer over them
// puts every target out.
void TMainForm::FormMouseMove(int, int) {
  ResetShape(LevelShape);
  ResetShape(CalShape);
  ResetShape(HelpShape);
  ResetShape(FreqShape);
  ResetLetters();
}

void TMainForm::CalLabelMouseMove(int, int) {
  const TMeterState& s = MeterState;
  // While calibrate cannot be clicked the move returns before any reset, so a target already lit
  // stays lit. With no result shown and fixed level off, CalPhase 3 lights the button and CalPhase
  // 2 does not.
  if (s.FixedLevelMode ||
      !(s.ResultShown || s.CalPhase == 1 || s.CalPhase == 3 || s.CalPhase == ThroughWaitPhase))
    return;
  LightShape(CalShape);
  ResetShape(LevelShape);
  ResetShape(FreqShape);
  ResetShape(HelpShape);
  ResetLetters();
}

void TMainForm::HelpLabelMouseMove(int, int) {
  LightShape(HelpShape);
  ResetShape(LevelShape);
  ResetShape(FreqShape);
  ResetShape(CalShape);
  ResetLetters();
}

void TMainForm::LevelLabelMouseMove(int, int) {
  LightShape(LevelShape);
  ResetShape(FreqShape);
  ResetShape(HelpShape);
  ResetShape(CalShape);
  ResetLetters();
}

void TMainForm::FreqLabelMouseMove(int, int) {
  LightShape(FreqShape);
  ResetShape(LevelShape);
  ResetShape(HelpShape);
  ResetShape(CalShape);
  ResetLetters();
}

void TMainForm::RLabelMouseMove(int, int) {
  // The letters respond only while a result is shown; otherwise nothing changes, and a button that
  // was lit stays so.
  if (!MeterState.ResultShown) return;
  LightLetter(RLabel);
  ResetLetter(LLabel);
  ResetLetter(CLabel);
  ResetButtons();
}

void TMainForm::LLabelMouseMove(int, int) {
  if (!MeterState.ResultShown) return;
  LightLetter(LLabel);
  ResetLetter(RLabel);
  ResetLetter(CLabel);
  ResetButtons();
}

void TMainForm::CLabelMouseMove(int, int) {
  if (!MeterState.ResultShown) return;
  LightLetter(CLabel);
  ResetLetter(LLabel);
  ResetLetter(RLabel);
  ResetButtons();
}
