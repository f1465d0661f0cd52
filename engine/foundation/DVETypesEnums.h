// Enumerations shared by the engine's containers and storage layers. Their
// orders are fixed: values are stored and ranges of them are tested.
#pragma once

#include <cstdint>

namespace dve {

enum TDVEGetRecordMode : uint8_t { grmCurrent, grmNext, grmPrior };
enum TDVEGetRecordResult : uint8_t { grrOK, grrBOF, grrEOF, grrError, grrReloadCache };
enum TDVEBLOBOpenMode : uint8_t { bomWrite, bomRead, bomReadWrite };
enum TDVEDBFileType : uint8_t { dbftUnknown, dbftTablesList, dbftActiveSessionsList, dbftStoredFunctionManager };
enum TDVELockType : uint8_t { ltIS, ltS, ltIRW, ltRW, ltU, ltX };
enum TDVETablePageType : uint8_t { tptRowStart, tptRowContinue, tptVarchar, tptBLOB };
enum TDVEDBStateType : uint8_t {
  dbstNone,
  dbstAll,
  dbstFreeSpaceManager,
  dbstData,
  dbstTableMetaData,
  dbstTableMostUpdatedData,
  dbstTableLockFile,
  dbstRow,
  dbstIndex,
  dbstTablePFS,
  dbstVarchar,
  dbstBLOB
};
enum TDVEShareMode : uint8_t { smExclusive, smShared };
enum TDVEAccessMode : uint8_t { amReadOnly, amReadWrite };
enum TDVELastTableOperation : uint8_t {
  ltoCreateTable,
  ltoInsert,
  ltoUpdate,
  ltoDelete,
  ltoCommit,
  ltoEmpty,
  ltoAddIndex,
  ltoDeleteIndex,
  ltoEmptyIndex,
  ltoAddForeignKey,
  ltoDeleteConstraint,
  ltoRenameReferencedTableName,
  ltoRename,
  ltoRenameField,
  ltoSetAutoInc,
  ltoCreateView
};
inline constexpr int kDVELastTableOperationCount = 16;
enum TDVECompareResult : uint8_t { cmprEqual, cmprLower, cmprGreater, cmprLeftNull, cmprRightNull, cmprBothNull };
enum TDVEDatePart : uint8_t {
  dpYEAR,
  dpQUARTER,
  dpMONTH,
  dpDAY,
  dpWEEK,
  dpHOUR,
  dpMINUTE,
  dpSECOND,
  dpMILLISECOND,
  dpUNDEFINED
};
// Prefix of HEX texts: none, "$", or "0x" with lower-case digits.
enum TDVEHexStringFormat : uint8_t { ahexfDefault, ahexfDollar, ahexfZeroX };

}  // namespace dve
