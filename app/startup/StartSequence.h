// The start sequence and the shutdown of the main window: from the hidden
// window the entry leaves to the start screen, and back out, orderly, on
// every stop. The routines work on the main window through its services;
// their state lives on a start-up component of the window. Files:
// hv1000_start.cpp (the start, the lock command), hv1000_close.cpp (the
// exit command, the shutdown, the due maintenance), Program.cpp (the
// program's main and its stop signals).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/DateTime.h"

namespace dovra {

class TMainWindowServices;
class IMaintenanceJobs;
struct TMaintenanceOutcome;

// The run's state that the start and the shutdown share.
class TStartUpState : public platform::TComponent {
 public:
  explicit TStartUpState(platform::TComponent* owner);
  const char* ClassName() const override { return "TStartUpState"; }

  std::vector<std::u16string> Arguments;  // the program's, after its name
  platform::TDateTime StartTime = 0;      // the run's, noted by proc_Open_Dovra
  bool Starting = false;                  // the start timer's handler runs
  bool LoggedIn = false;                  // the log-in times were stored (step 24)
  bool CloseAsked = false;                // a stop signal came while the start ran
  bool ShuttingDown = false;              // FormCloseQuery runs
  bool Closed = false;                    // FormCloseQuery let the window close
  int32_t ExitStatus = 0;                 // 0 the user ended the run, 1 a stop with a warning
  // The shutdown's maintenance jobs over the live files (InstallMaintenanceJobs).
  std::shared_ptr<IMaintenanceJobs> MaintenanceJobs;
};

// The state on the window (made at the first call).
TStartUpState& StartUp(TMainWindowServices& w);

// Binds the start timer tm1000_01, the window's close query, show and
// activation, and the slots of the exit and lock commands and TopNames;
// makes the window's timers that are not there yet and runs the creation
// work of the window (FormCreate).
void InstallStartSequence(TMainWindowServices& w);
// The maintenance jobs of the shutdown over the program's live files, set
// as the window's MaintenanceJobs (MaintenanceLinks.cpp); a job not done
// goes to the log with its reason.
void InstallMaintenanceJobs(TMainWindowServices& w);
void LogMaintenanceOutcome(const char* job, const TMaintenanceOutcome& outcome);

// The start observer (a test's or a benchmark's; none in the program): told
// each routine's step as it is reached ("Start_My_Dovra" 1 to 10,
// "proc_Open_Dovra" 1 to 43, "proc_Dovra_Status_read" 1 to 13).
using TStartObserver = std::function<void(TMainWindowServices& w, std::u16string_view routine, int32_t step)>;
void SetStartObserver(TStartObserver observer);

// ---- The start (hv1000_start.cpp) ----
void tm1000_01Timer(TMainWindowServices& w);
void Start_My_Dovra(TMainWindowServices& w);
void proc_Open_Dovra(TMainWindowServices& w);
bool proc_Dovra_Status_read(TMainWindowServices& w);
bool proc_welcome_and_new_screen(TMainWindowServices& w);
void FormShow(TMainWindowServices& w);
// A file dropped on the main window: handed to the documents panel's
// handler when the file exists and the handler is set; false when refused.
bool DropFileOnWindow(TMainWindowServices& w, const std::u16string& file);
void FormActivate(TMainWindowServices& w);
void mm_file_passwordClick(TMainWindowServices& w);
// The orderly stop after an unexpected error of the start: the open
// transaction rolled back, M100094 with the reason, the window closed.
void StopStart(TMainWindowServices& w, const std::exception& e);

// ---- The shutdown (hv1000_close.cpp) ----
void mm_file_exitClick(TMainWindowServices& w);
void FormCloseQuery(TMainWindowServices& w, bool& canClose);
// The due automatic backup, compaction and cleaning, as of now.
void proc_Global_DataBaseCheck(TMainWindowServices& w);
// How long the shutdown screen stays up at the least.
inline constexpr uint32_t kShutdownScreenMs = 3000;

// ---- The program (Program.cpp) ----
// The program: the engine, the application, the entry with the start
// sequence; the exit status of the run.
int DovraMain(int argc, char** argv);
// SIGTERM, SIGINT and SIGHUP stop the run (through a pipe that the loop
// watches): every modal form ends as cancelled, then, once no handler is
// under way, the exit command runs on the application's main window.
void InstallStopSignals();

}  // namespace dovra
