// The engine's start and stop. Each engine unit registers a start and a stop
// step under its place in the start order; DVEEngineStart runs the starts in
// that order once, DVEEngineStop the stops in reverse. A unit is registered
// when its object file is part of the program, as the original units were
// initialised when linked in.
#pragma once

namespace dve {

// Places in the start order; the gaps leave room between neighbours.
enum TDVEUnitOrder : int {
  uoMemory = 10,
  uoDataTypes = 20,
  uoCompression = 30,
  uoDataSize = 40,
  uoVariant = 41,
  uoLexer = 50,
  uoAfterLexer = 60,
  uoComMain = 70,
  uoStoredFunctions = 71,
  uoMemEngine = 72,
  uoTempEngine = 73,
  uoDatabaseFile = 74,
  uoDiskEngine = 75,
  uoLocalEngine = 76,
  uoBTree = 77,
  uoPage = 80,
  uoBaseEngine = 90,
  uoBase = 91,
  uoDateFormat = 100,
  uoExpressions = 110,
  uoTypes = 120,
  uoConst = 130,
  uoTypesThread = 140,
  uoMain = 150,
};

using TDVEUnitProc = void (*)();

// Declare one at namespace scope in the unit's source file.
class TDVEUnitRegistration {
 public:
  TDVEUnitRegistration(int order, const char* name, TDVEUnitProc start, TDVEUnitProc stop);
};

// Runs every registered start step not yet run, in order (equal orders in
// registration order). A start that fails stops the units already started,
// in reverse, and the failure passes on.
void DVEEngineStart();
// Runs the stop steps of the started units in reverse order. Idempotent.
void DVEEngineStop();
bool DVEEngineStarted();

// Names of the units in the order their starts ran (for tests and tools).
const char* const* DVEStartedUnitNames(int& count);

// Starts the engine for its lifetime; for programs and test mains.
class TDVEEngineScope {
 public:
  TDVEEngineScope() { DVEEngineStart(); }
  ~TDVEEngineScope() { DVEEngineStop(); }
  TDVEEngineScope(const TDVEEngineScope&) = delete;
  TDVEEngineScope& operator=(const TDVEEngineScope&) = delete;
};

}  // namespace dve
