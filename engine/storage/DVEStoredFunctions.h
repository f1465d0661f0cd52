// The stored-function list of a database: names, the SQL texts of their
// CREATE statements and a 24-byte header per function, with the list's
// stream form. Parsing and running stored functions belong to the SQL layer,
// which plugs its parser in (DVESetStoredFunctionParser) and derives its
// parsed functions from TDVEStoredFunctionObject.
//
// Stored list format (little-endian):
//   list header (8, only when asked for): Count (signed 32), State (u32)
//   Count function headers of 24 bytes:
//     0 CreationDate (double)  8 LastModificationDate (double)
//     16 NameCRC (u32)         20 SQLCRC (u32)
//   the names as an object-name array, then the SQL texts as another
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/foundation/DVEBaseLinks.h"
#include "engine/foundation/DVECriticalSection.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVETypesNames.h"
#include "engine/storage/DVEDiskFormat.h"
#include "platform/rtl/Streams.h"

namespace dve {

class TDVEBaseSession;
class TDVEDatabaseData;
class TDVESQLParams;
class TDVEVariant;
class TDVEWideStringList;

namespace storedfunctions {
inline constexpr int kFunctionHeaderSize = 24;
inline constexpr int kCreationDateOffset = 0;
inline constexpr int kLastModificationDateOffset = 8;
inline constexpr int kNameCRCOffset = 16;
inline constexpr int kSQLCRCOffset = 20;
}  // namespace storedfunctions

struct TDVEStoredFunctionHeader {
  double CreationDate = 0;
  double LastModificationDate = 0;
  uint32_t NameCRC = 0;
  uint32_t SQLCRC = 0;
};

// A parsed stored function as the manager holds it; the sessions pass it on
// as the foundation's opaque object.
class TDVEStoredFunctionObject : public TDVEObject {
 public:
  virtual ~TDVEStoredFunctionObject() = default;
  // The name written inside its definition.
  virtual std::u16string FunctionName() const = 0;
  // Whether a session runs it now.
  virtual bool IsInUse() const { return false; }
  // Frees what an unused function built (commands and parameters).
  virtual void ClearFunction() {}
  // The manager lets go of it: freed now when unused, else by its last
  // user. Never raises.
  virtual void ReleaseFunction() noexcept { delete this; }
  // A run holds the function: raised while the manager's lock covers the
  // look-up, lowered by the holder (the last holder of a released function
  // frees it).
  virtual void IncUseCount() {}
  virtual void DecUseCount() noexcept {}
  // Runs on a fresh copy of its parameters, entry i taking params' entry i
  // (params may be nil).
  // The SQL layer's functions run; this base has no body to run.
  virtual void RunWithParams(TDVEBaseSession* session, const TDVESQLParams* params, TDVEVariant& resultValue);
  // The argument list after the call's name (token); nil for none.
  virtual std::unique_ptr<TDVEObject> ParseCallArguments(TDVEBaseSession* /*session*/, TDVELexer& /*lexer*/,
                                                         TToken& /*token*/,
                                                         TDVEStoredFunctionObject* /*parentFunction*/) {
    return nullptr;
  }
};

// A held function (IncUseCount done); lowers the count when it goes.
class TDVEStoredFunctionHold {
 public:
  TDVEStoredFunctionHold() = default;
  explicit TDVEStoredFunctionHold(TDVEStoredFunctionObject* held) : F(held) {}
  ~TDVEStoredFunctionHold() {
    if (F) F->DecUseCount();
  }
  TDVEStoredFunctionHold(TDVEStoredFunctionHold&& o) noexcept : F(std::exchange(o.F, nullptr)) {}
  TDVEStoredFunctionHold& operator=(TDVEStoredFunctionHold&& o) noexcept {
    if (this != &o) {
      if (F) F->DecUseCount();
      F = std::exchange(o.F, nullptr);
    }
    return *this;
  }
  TDVEStoredFunctionObject* get() const { return F; }
  explicit operator bool() const { return F != nullptr; }

 private:
  TDVEStoredFunctionObject* F = nullptr;
};

// Parses one complete CREATE FUNCTION or CREATE PROCEDURE script.
using TDVEStoredFunctionParser = std::unique_ptr<TDVEStoredFunctionObject> (*)(TDVEBaseSession* session,
                                                                               std::u16string_view sqlScript);
void DVESetStoredFunctionParser(TDVEStoredFunctionParser parser);
// Parses the definition at the lexer's current token (FUNCTION or
// PROCEDURE after CREATE) and gives its source text; raises on errors.
using TDVEStoredFunctionLexerParser = std::unique_ptr<TDVEStoredFunctionObject> (*)(TDVEBaseSession* session,
                                                                                    TDVELexer& lexer, TToken& token,
                                                                                    std::u16string& sqlScript);
void DVESetStoredFunctionLexerParser(TDVEStoredFunctionLexerParser parser);

// Raised once per statement by the SQL layer: a disk database re-reads its
// stored list header at most once per statement.
void DVENextStoredFunctionStatement();
uint64_t DVEStoredFunctionStatementSerial();

class TDVEStoredFunctionManager {
 public:
  // databaseData is the owning database (not owned; may be null here).
  explicit TDVEStoredFunctionManager(TDVEDatabaseData* databaseData);
  virtual ~TDVEStoredFunctionManager();
  TDVEStoredFunctionManager(const TDVEStoredFunctionManager&) = delete;
  TDVEStoredFunctionManager& operator=(const TDVEStoredFunctionManager&) = delete;

  virtual void Lock(bool exclusive);
  virtual void Unlock();
  // The caller holds the lock for writing. The create takes storedFunction
  // over when it succeeds.
  virtual void InternalCreateStoredFunction(TDVEStoredFunctionObject* storedFunction, const std::u16string& sqlScript);
  virtual void InternalDropStoredFunction(const std::u16string& functionName);
  virtual void InternalAlterStoredFunction(TDVEBaseSession* session, const std::u16string& functionName,
                                           const std::u16string& newSQLScript);
  virtual void InternalAlterStoredFunctionRename(TDVEBaseSession* session, const std::u16string& functionName,
                                                 const std::u16string& newFunctionName);
  // The stored SQL text, or empty.
  virtual std::u16string FindStoredFunction(const std::u16string& functionName);
  // The parsed function, parsing it on first use; null when absent.
  virtual TDVEStoredFunctionObject* GetStoredFunctionByName(const std::u16string& functionName,
                                                            TDVEBaseSession* session);
  // The parsed function, held (its use count raised under the lock); empty
  // when absent.
  virtual TDVEStoredFunctionHold AcquireStoredFunction(const std::u16string& functionName, TDVEBaseSession* session);
  // False (resultValue untouched) when absent. params may be nil; its
  // type is the parameter list's, so no class check is left to make.
  bool ExecuteStoredFunction(TDVEBaseSession* session, const std::u16string& functionName, TDVEVariant& resultValue,
                             const TDVESQLParams* params);
  // functionName (the text of token) names a function: its held form with
  // the parsed arguments in params (nil for none); else empty, token
  // unchanged.
  TDVEStoredFunctionHold ParseStoredFunctionParams(TDVEBaseSession* session, TDVELexer& lexer,
                                                   TDVEStoredFunctionObject* parentFunction, TToken& token,
                                                   const std::u16string& functionName,
                                                   std::unique_ptr<TDVEObject>& params);
  // The definition at the lexer (12103 when it does not parse; the parser
  // raises 12112 for an empty source text). No lock, nothing stored.
  static void ParseStoredFunction(TDVEBaseSession* session, TDVELexer& lexer, TToken& token,
                                  std::unique_ptr<TDVEStoredFunctionObject>& storedFunction, std::u16string& sqlScript);
  // Names (and texts when sqlScripts is given) in list order or sorted by name.
  virtual void GetStoredFunctions(TDVEWideStringList* functionNames, TDVEWideStringList* sqlScripts,
                                  bool sortNamesByAlphabet);
  virtual void ExportStoredFunctionsToSQL(std::u16string& sql);

  // Parses the script, then creates under the write lock (12012 when it
  // does not parse).
  void CreateStoredFunction(TDVEBaseSession* session, const std::u16string& sqlScript);
  // Under the write lock; the manager owns storedFunction once it is in the
  // list, the caller still does when this raises.
  void CreateStoredFunction(TDVEStoredFunctionObject* storedFunction, const std::u16string& sqlScript);
  void DropStoredFunction(TDVEBaseSession* session, const std::u16string& functionName);
  void AlterStoredFunction(TDVEBaseSession* session, const std::u16string& functionName,
                           const std::u16string& newSQLScript);
  void AlterStoredFunctionRename(TDVEBaseSession* session, const std::u16string& functionName,
                                 const std::u16string& newFunctionName);

  // The list as it is stored (list header, function headers, names and
  // texts), read under the lock: the form CopyStoredFunctions reads.
  virtual void SaveCopy(TDVEMemoryStream& stream);
  // Replaces this list by the functions of source as they are stored there,
  // texts and dates. Nothing is parsed, so a function that calls itself or
  // one listed after it comes over as well.
  void CopyStoredFunctions(TDVEStoredFunctionManager& source);

  // Replaces the whole list from a stream; parsed functions whose name and
  // text are unchanged are kept. No lock of its own.
  void Load(platform::TStream& stream, bool skipSFMHeader);
  // The stream sized for the list header also when it is skipped.
  void Save(TDVEMemoryStream& stream, bool bSkipSFMHeader);
  void Save(platform::TStream& stream);
  void ClearFunctions();

  TDVESFMHeader& Header() { return FHeader; }
  int32_t FunctionCount() const { return static_cast<int32_t>(FFunctionHeaders.size()); }
  const TDVEStoredFunctionHeader& FunctionHeader(int32_t index) const { return FFunctionHeaders.at(index); }
  std::u16string FunctionName(int32_t index) const { return FFunctionNames->GetString(index); }
  std::u16string FunctionSQL(int32_t index) const { return FFunctionSQL->GetString(index); }

 protected:
  // 4 codes: names, texts, entries, headers.
  void CheckCounts(const int32_t (&codes)[4]) const;
  // Under the write lock: the list from SaveCopy's stream, as a change of
  // this list.
  virtual void InternalLoadCopy(platform::TStream& stream);
  int32_t FindFunctionIndex(std::u16string_view functionName) const;
  // The stored list format (the list header only withSFMHeader); codes for
  // the list header, the function headers, the names and the SQL texts.
  void WriteList(platform::TStream& stream, bool withSFMHeader, const int32_t (&codes)[4]);
  TDVEStoredFunctionObject* GetFunctionObject(const std::u16string& functionName, TDVEBaseSession* session);
  static std::unique_ptr<TDVEStoredFunctionObject> ParseFunctionScript(TDVEBaseSession* session,
                                                                       std::u16string_view sqlScript);

  TDVEDatabaseData* LDatabaseData;
  std::unique_ptr<TDVEReadWriteThreadSyncByCriticalSections> FThreadSync;
  std::unique_ptr<TDVEObjectNameArray> FFunctionNames;
  std::unique_ptr<TDVEObjectNameArray> FFunctionSQL;
  // Owned through ReleaseFunction; an entry is null until parsed.
  std::vector<TDVEStoredFunctionObject*> FFunctions;
  TDVESFMHeader FHeader;
  std::vector<TDVEStoredFunctionHeader> FFunctionHeaders;
};

}  // namespace dve
