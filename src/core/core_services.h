// What the core reads the physical input through, held as one object. The program installs its
// window's input when it starts its frame thread; the test harness installs its scripted input.
// A null source reads every key up and the pointer at (0, 0).
#pragma once

struct InputSource;

struct CoreServices {
  InputSource* input = nullptr;

  static const CoreServices& Installed();
  // Call it while no frame runs: the frame thread reads the source it publishes.
  static void Install(const CoreServices& services);
};
