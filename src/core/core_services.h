// What the core reaches above itself through, held as one object: the physical input and where
// error boxes appear. The program installs its window's input when it starts its frame thread and
// its box presenter with its window; the test harness installs its scripted input and recorders.
// A null source reads every key up and the pointer at (0, 0); without a presenter an error box is
// logged and answered "go on".
#pragma once

struct InputSource;
struct ErrorBoxPresenter;

struct CoreServices {
  InputSource* input = nullptr;
  ErrorBoxPresenter* errorBoxes = nullptr;  // core/error_box.h

  static const CoreServices& Installed();
  // Call it while no frame runs: the frame thread reads the source it publishes.
  static void Install(const CoreServices& services);
};
