// The program's entry: the application object, then every form and data
// module once, in the creation table's order, while the splash (the only
// window) shows the progress on its bars; then the message loop, whose
// first event is the main window's start timer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/vcl/Application.h"

namespace dovra {

class TMainWindowServices;

// One class of a step: its name and how the application makes it.
struct TCreationClass {
  const char16_t* Name;
  std::function<platform::TComponent*(platform::vcl::TApplication&)> Make;
};
// The value of pg_0001 after the step, and the classes the step makes in
// order. A class not built yet is absent; its step still moves the bars.
struct TCreationStep {
  int32_t Value;
  std::vector<TCreationClass> Classes;
};

// The table of the classes built so far.
std::vector<TCreationStep> CreationTable();

// The class as a step makes it: owned by the application.
template <class T>
TCreationClass Creates(const char16_t* name) {
  return {name, [](platform::vcl::TApplication& app) -> platform::TComponent* { return app.CreateForm<T>(); }};
}

struct TEntryOptions {
  // The main form, made first (the frame's Tfm1000 when not given), and
  // the overlay, made third (none yet).
  std::function<TMainWindowServices*(platform::vcl::TApplication&)> MakeMainForm;
  std::function<platform::vcl::TForm*(platform::vcl::TApplication&)> MakeOverlay;
  std::vector<TCreationStep> Table = CreationTable();
  // Told after the splash's show (step 0) and after each step's bars.
  std::function<void(int32_t step)> OnStep;
  // Told just before the message loop runs.
  std::function<void()> OnLoop;
  // Off: the entry ends where the loop would start (the benchmark).
  bool RunLoop = true;
  // The program's arguments after its name.
  std::vector<std::u16string> Arguments;
  // Off: the start timer only closes the window (the entry's own tests).
  bool StartSequence = true;
};

// Runs the program's entry and its loop on the application; returns the
// exit status: the run's once the loop ends (0 when the user ended it, 1
// after a stop with a warning), 1 when making a form failed (shown through
// the application's exception dialog, every form freed).
int RunEntry(platform::vcl::TApplication& app, TEntryOptions options = {});

// The pack's bars and panels as the services know control kinds (once).
void RegisterPackControlKinds();

}  // namespace dovra
