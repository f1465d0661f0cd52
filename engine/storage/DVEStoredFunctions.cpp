/*
 * Keeps SQL stored functions as four parallel lists (names, definition texts, parsed objects, and
 * headers with dates and checksums): one index means the same function in all four, and
 * FHeader.Count is their common length. Parsing is left to callbacks registered at run time, and a
 * loaded function is parsed from its text on first use. Calls such as CreateStoredFunction take
 * the manager's lock and run Internal routines, which assume it is held and raise FHeader.State
 * after a change. Load, both Save forms and ClearFunctions take no lock themselves. Load reads the
 * sections in the order WriteList writes them.
 */
#include "engine/storage/DVEStoredFunctions.h"

#include <atomic>

#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVENotAvailable.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/os/Clock.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

using platform::GetF64, platform::GetI32, platform::GetU32, platform::PutF64, platform::PutI32, platform::PutU32;

namespace dve {

using namespace diskformat;
using namespace storedfunctions;

namespace {

// Both callbacks stay null until registered, and the parse routines raise a not-available error
// while they are. They are atomic because a thread may parse while another registers.
std::atomic<TDVEStoredFunctionParser> gParser{nullptr};
std::atomic<TDVEStoredFunctionLexerParser> gLexerParser{nullptr};
// Starts at 1 and only goes up, so a reader can tell a new statement by comparing with the serial
// it saw before.
std::atomic<uint64_t> gStatementSerial{1};

void StartUnit() {
  DVEAcquireMemoryManager();
}
void StopUnit() {
  DVEReleaseMemoryManager();
}
// Being a namespace-scope constant, this registers the unit during static initialization.
// StartUnit and StopUnit must stay a pair, since one acquires the memory manager that the other
// releases.
const TDVEUnitRegistration kStoredFunctionsUnit(uoStoredFunctions, "DVEStoredFunctions", &StartUnit, &StopUnit);

// The first number is the expected count from the header, the second the length found in the list
// that disagrees.
constexpr char16_t kCountMessage[] = u"Error - invalid function count. FHeader.Count = %d, Count = %d";
constexpr char16_t kParseMessage[] = u"Error parsing stored function: \r\n%s\r\nSQLScript: \r\n%s";
constexpr char16_t kLoadMessage[] = u"Error loading stored functions: \r\n%s";

// Used both to fill NameCRC in a header and to look a name up, so the two agree. SQL texts are
// summed with the other flag value, so the two kinds of checksum are not interchangeable.
uint32_t NameCRC(std::u16string_view name) {
  return DVECalcWideStringCRC(name, true);
}

// Characters above 127 all count as part of a name, so national letters do not end a word. Quotes
// and brackets do not count, which is what lets a quoted or bracketed name match as a whole word.
bool IsNameChar(char16_t c) {
  return c == u'_' || c == u'@' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
         c > 127;
}

// The definition's text with the name after CREATE FUNCTION / PROCEDURE
// replaced (the first occurrence of the old name as a whole word, quoted
// or bracketed forms included); unchanged when it is not found.
std::u16string RenameInDefinition(const std::u16string& text, const std::u16string& oldName,
                                  const std::u16string& newName) {
  // The search runs on upper-case copies to ignore case, but the result is cut from text so the
  // rest keeps its spelling. Positions are shared between the two, so upper-casing must not change
  // the length.
  const std::u16string upper = platform::UpperCaseWide(text);
  const std::u16string oldUpper = platform::UpperCaseWide(oldName);
  size_t from = 0;
  // Starting after the keyword keeps a function whose name also occurs earlier, such as one called
  // Create, from matching the statement's own first word. In "CREATE FUNCTION Foo()" the keyword
  // is at 7 and is 8 long, so the search starts at 15. With neither keyword present it starts at
  // 0.
  for (const char16_t* word : {u"FUNCTION", u"PROCEDURE"}) {
    const size_t at = upper.find(word);
    if (at != std::u16string::npos) {
      from = at + std::char_traits<char16_t>::length(word);
      break;
    }
  }
  for (size_t at = upper.find(oldUpper, from); at != std::u16string::npos; at = upper.find(oldUpper, at + 1)) {
    const size_t end = at + oldUpper.size();
    // Skips a hit inside a longer word: for the name Sum, the text SumAll fails here because A
    // follows. The at > 0 and end < size tests allow a name at either edge of the text.
    if ((at > 0 && IsNameChar(upper[at - 1])) || (end < upper.size() && IsNameChar(upper[end]))) continue;
    return text.substr(0, at) + newName + text.substr(end);
  }
  return text;
}

// Writes at the fixed offsets DecodeFunctionHeader reads, so the two must change together. The
// buffer needs room for kFunctionHeaderSize bytes.
void EncodeFunctionHeader(const TDVEStoredFunctionHeader& h, uint8_t* out) {
  PutF64(out + kCreationDateOffset, h.CreationDate);
  PutF64(out + kLastModificationDateOffset, h.LastModificationDate);
  PutU32(out + kNameCRCOffset, h.NameCRC);
  PutU32(out + kSQLCRCOffset, h.SQLCRC);
}

TDVEStoredFunctionHeader DecodeFunctionHeader(const uint8_t* in) {
  return TDVEStoredFunctionHeader{GetF64(in + kCreationDateOffset), GetF64(in + kLastModificationDateOffset),
                                  GetU32(in + kNameCRCOffset), GetU32(in + kSQLCRCOffset)};
}

// Goes through ReleaseFunction rather than delete because a caller may still hold the function by
// its use count. Null entries are normal, as a function not yet parsed has one. Being noexcept, it
// ends the program if ReleaseFunction lets an exception out.
void Release(TDVEStoredFunctionObject* f) noexcept {
  if (f) f->ReleaseFunction();
}

// Holds the manager's lock for a scope.
class TManagerLock {
 public:
  // If Lock throws, the object was never constructed and the destructor does not run, so a lock
  // that was not obtained is not released.
  TManagerLock(TDVEStoredFunctionManager& m, bool exclusive) : LM(m) { LM.Lock(exclusive); }
  ~TManagerLock() { LM.Unlock(); }
  // A copy would unlock a second time for a single Lock.
  TManagerLock(const TManagerLock&) = delete;
  TManagerLock& operator=(const TManagerLock&) = delete;

 private:
  TDVEStoredFunctionManager& LM;
};

}  // namespace

void DVESetStoredFunctionParser(TDVEStoredFunctionParser parser) {
  gParser.store(parser);
}

void TDVEStoredFunctionObject::RunWithParams(TDVEBaseSession*, const TDVESQLParams*, TDVEVariant&) {
  DVERaiseNotAvailableYet(u"TDVEStoredFunctionObject.RunWithParams");
}

void DVESetStoredFunctionLexerParser(TDVEStoredFunctionLexerParser parser) {
  gLexerParser.store(parser);
}

void DVENextStoredFunctionStatement() {
  gStatementSerial.fetch_add(1);
}

uint64_t DVEStoredFunctionStatementSerial() {
  return gStatementSerial.load();
}

// Both outputs are cleared first, and storedFunction is set only after a successful parse, so it
// is empty after an error. The callback fills sqlScript as it goes, which lets the error message
// quote the text gathered up to the failure.
void TDVEStoredFunctionManager::ParseStoredFunction(TDVEBaseSession* session, TDVELexer& lexer, TToken& token,
                                                    std::unique_ptr<TDVEStoredFunctionObject>& storedFunction,
                                                    std::u16string& sqlScript) {
  storedFunction.reset();
  sqlScript.clear();
  TDVEStoredFunctionLexerParser parser = gLexerParser.load();
  if (!parser) DVERaiseNotAvailableYet(u"ParseStoredFunction");
  std::unique_ptr<TDVEStoredFunctionObject> parsed;
  try {
    parsed = parser(session, lexer, token, sqlScript);
    // Thrown inside the try on purpose or not, this too reaches the handler below and is raised
    // again with the script text in its message.
    if (!parsed) throw EDVEException(12103, u"Nil pointer occured");
  } catch (const EDVEException& e) {
    // Error 12112 passes through unchanged so callers can still recognize it; other errors become
    // 12103 with the script attached. This handler must come before the std::exception one, which
    // would otherwise take these errors as well.
    if (e.NativeError == 12112) throw;
    throw EDVEException(12103, kParseMessage, {platform::ExceptionMessage(e), sqlScript});
  } catch (const std::exception& e) {
    throw EDVEException(12103, kParseMessage, {platform::ExceptionMessage(e), sqlScript});
  }
  storedFunction = std::move(parsed);
}

TDVEStoredFunctionManager::TDVEStoredFunctionManager(TDVEDatabaseData* databaseData)
    : LDatabaseData(databaseData),
      FThreadSync(std::make_unique<TDVEReadWriteThreadSyncByCriticalSections>(false, this)),
      FFunctionNames(std::make_unique<TDVEObjectNameArray>()),
      FFunctionSQL(std::make_unique<TDVEObjectNameArray>()) {}

// ClearFunctions can rethrow a function's error, and an exception leaving a destructor would end
// the program, so it runs under the destructor cleanup wrapper.
TDVEStoredFunctionManager::~TDVEStoredFunctionManager() {
  DVECleanUpInDestructor([&] { ClearFunctions(); });
  FHeader = TDVESFMHeader();
}

void TDVEStoredFunctionManager::Lock(bool exclusive) {
  FThreadSync->Lock(exclusive);
}
void TDVEStoredFunctionManager::Unlock() {
  FThreadSync->Unlock();
}

// Never returns null: a missing callback and a null result both raise. The caller owns the object
// until it hands it to the list.
std::unique_ptr<TDVEStoredFunctionObject> TDVEStoredFunctionManager::ParseFunctionScript(TDVEBaseSession* session,
                                                                                         std::u16string_view script) {
  TDVEStoredFunctionParser parser = gParser.load();
  if (!parser) DVERaiseNotAvailableYet(u"ParseFunctionScript");
  std::unique_ptr<TDVEStoredFunctionObject> parsed = parser(session, script);
  if (!parsed) throw EDVEException(12012, u"Nil pointer occured");
  return parsed;
}

// The codes follow the order of the lists: names, texts, parsed objects, headers. With
// FHeader.Count 3 and only 2 texts, codes[1] is raised with the numbers 3 and 2. The Internal
// routines call this before touching anything, so a mismatch leaves the lists as they were. The
// caller holds the lock.
void TDVEStoredFunctionManager::CheckCounts(const int32_t (&codes)[4]) const {
  const int32_t counts[4] = {FFunctionNames->Count(), FFunctionSQL->Count(), static_cast<int32_t>(FFunctions.size()),
                             static_cast<int32_t>(FFunctionHeaders.size())};
  for (int i = 0; i < 4; ++i)
    if (counts[i] != FHeader.Count) throw EDVEException(codes[i], kCountMessage, {FHeader.Count, counts[i]});
}

// Returns -1 when there is no match. The index is valid only while the caller keeps the lock,
// since a drop shifts later entries down.
int32_t TDVEStoredFunctionManager::FindFunctionIndex(std::u16string_view functionName) const {
  const uint32_t crc = NameCRC(functionName);
  // Two names can share a checksum: the text confirms it.
  const std::u16string upper = platform::UpperCaseWide(std::u16string(functionName));
  for (size_t i = 0; i < FFunctionHeaders.size(); ++i)
    if (FFunctionHeaders[i].NameCRC == crc &&
        platform::UpperCaseWide(FFunctionNames->GetString(static_cast<int32_t>(i))) == upper)
      return static_cast<int32_t>(i);
  return -1;
}

// The list takes ownership of storedFunction only on normal return. If this raises, the object
// still belongs to the caller.
void TDVEStoredFunctionManager::InternalCreateStoredFunction(TDVEStoredFunctionObject* storedFunction,
                                                             const std::u16string& sqlScript) {
  if (!storedFunction) throw EDVEException(12077, u"Nil pointer occured");
  CheckCounts({12077, 12078, 12079, 12080});
  const std::u16string name = storedFunction->FunctionName();
  if (FindFunctionIndex(name) >= 0) throw EDVEException(12175, u"Error - stored function '%s' already exists", {name});
  const double now = platform::Now();
  const TDVEStoredFunctionHeader header{now, now, NameCRC(name), DVECalcWideStringCRC(sqlScript, false)};
  // Each container grows by one entry or, on failure, none does.
  FFunctions.reserve(FFunctions.size() + 1);
  FFunctionHeaders.reserve(FFunctionHeaders.size() + 1);
  FFunctionNames->Add(name);
  {
    // If adding the text fails, the name just added is removed again, so the names do not end up
    // one longer than the other lists.
    platform::TOnFailure onFailure([&] { FFunctionNames->Delete(FFunctionNames->Count() - 1); });
    FFunctionSQL->Add(sqlScript);
  }
  FFunctions.push_back(storedFunction);
  FFunctionHeaders.push_back(header);
  ++FHeader.Count;
  ++FHeader.State;
}

// The entry is removed at the same index from all four lists, so those behind it move together:
// dropping index 1 of 3 turns index 2 into index 1 everywhere.
void TDVEStoredFunctionManager::InternalDropStoredFunction(const std::u16string& functionName) {
  CheckCounts({12081, 12082, 12083, 12084});
  const int32_t index = FindFunctionIndex(functionName);
  if (index < 0) throw EDVEException(12085, u"Error - cannot find function '%s'", {functionName});
  Release(FFunctions[static_cast<size_t>(index)]);
  FFunctions.erase(FFunctions.begin() + index);
  FFunctionNames->Delete(index);
  FFunctionSQL->Delete(index);
  FFunctionHeaders.erase(FFunctionHeaders.begin() + index);
  --FHeader.Count;
  ++FHeader.State;
}

// The new script is parsed before anything changes, so a syntax error leaves the old function in
// place. The entry keeps its index, name and creation date.
void TDVEStoredFunctionManager::InternalAlterStoredFunction(TDVEBaseSession* session,
                                                            const std::u16string& functionName,
                                                            const std::u16string& newSQLScript) {
  CheckCounts({12202, 12203, 12204, 12205});
  const int32_t index = FindFunctionIndex(functionName);
  if (index < 0) throw EDVEException(12206, u"Error - cannot find function '%s'", {functionName});
  std::unique_ptr<TDVEStoredFunctionObject> parsed;
  try {
    parsed = ParseFunctionScript(session, newSQLScript);
  } catch (const std::exception& e) {
    throw EDVEException(12207, kParseMessage, {platform::ExceptionMessage(e), newSQLScript});
  }
  // Comes before the old function is released: if storing the text throws, the entry still has its
  // old object and the new one is freed by its unique_ptr.
  FFunctionSQL->SetString(index, newSQLScript);
  Release(FFunctions[static_cast<size_t>(index)]);
  FFunctions[static_cast<size_t>(index)] = parsed.release();
  TDVEStoredFunctionHeader& header = FFunctionHeaders[static_cast<size_t>(index)];
  header.LastModificationDate = platform::Now();
  header.SQLCRC = DVECalcWideStringCRC(platform::UpperCaseWide(newSQLScript), false);
  // Other connections reload when State moves.
  ++FHeader.State;
}

void TDVEStoredFunctionManager::InternalAlterStoredFunctionRename(TDVEBaseSession*, const std::u16string& functionName,
                                                                  const std::u16string& newFunctionName) {
  CheckCounts({12218, 12219, 12220, 12221});
  const int32_t index = FindFunctionIndex(functionName);
  if (index < 0) throw EDVEException(12222, u"Error - cannot find function '%s'", {functionName});
  // Finding the function itself is allowed, so a rename that only changes case, such as foo to
  // Foo, goes through.
  const int32_t other = FindFunctionIndex(newFunctionName);
  if (other >= 0 && other != index)
    throw EDVEException(12236, u"Error - stored function '%s' already exists", {newFunctionName});
  // The stored text names the function too: a reload and the export must
  // give the new name.
  const std::u16string newText =
      RenameInDefinition(FFunctionSQL->GetString(index), FFunctionNames->GetString(index), newFunctionName);
  FFunctionSQL->SetString(index, newText);
  FFunctionNames->SetString(index, newFunctionName);
  TDVEStoredFunctionHeader& header = FFunctionHeaders[static_cast<size_t>(index)];
  header.NameCRC = NameCRC(newFunctionName);
  header.SQLCRC = DVECalcWideStringCRC(platform::UpperCaseWide(newText), false);
  // The parsed function still carries the old name: parse it again on use.
  Release(std::exchange(FFunctions[static_cast<size_t>(index)], nullptr));
  ++FHeader.State;
}

// An unknown name gives an empty string, not an error. The text is copied out under the shared
// lock.
std::u16string TDVEStoredFunctionManager::FindStoredFunction(const std::u16string& functionName) {
  TManagerLock lock(*this, false);
  CheckCounts({12073, 12074, 12075, 12076});
  const int32_t index = FindFunctionIndex(functionName);
  return index < 0 ? std::u16string() : FFunctionSQL->GetString(index);
}

// Returns null for an unknown name. The caller must hold the lock exclusively, because entry is a
// reference into the list and parsing fills it in place. If parsing raises, the entry stays null
// and the next call tries again.
TDVEStoredFunctionObject* TDVEStoredFunctionManager::GetFunctionObject(const std::u16string& functionName,
                                                                       TDVEBaseSession* session) {
  const int32_t index = FindFunctionIndex(functionName);
  if (index < 0 || static_cast<size_t>(index) >= FFunctions.size()) return nullptr;
  TDVEStoredFunctionObject*& entry = FFunctions[static_cast<size_t>(index)];
  if (!entry) {
    const std::u16string text = FFunctionSQL->GetString(index);
    try {
      entry = ParseFunctionScript(session, text).release();
    } catch (const std::exception& e) {
      throw EDVEException(12086, kParseMessage, {platform::ExceptionMessage(e), text});
    }
  }
  return entry;
}

// The returned pointer belongs to the list and has no use count raised for it. A caller that needs
// the function beyond a possible drop, alter or reload uses AcquireStoredFunction.
TDVEStoredFunctionObject* TDVEStoredFunctionManager::GetStoredFunctionByName(const std::u16string& functionName,
                                                                             TDVEBaseSession* session) {
  // Exclusive: a first use stores the parsed function in its entry.
  TManagerLock lock(*this, true);
  return GetFunctionObject(functionName, session);
}

TDVEStoredFunctionHold TDVEStoredFunctionManager::AcquireStoredFunction(const std::u16string& functionName,
                                                                        TDVEBaseSession* session) {
  TManagerLock lock(*this, true);
  TDVEStoredFunctionObject* f = GetFunctionObject(functionName, session);
  if (!f) return {};
  // Raised while the lock is still held, so no drop or alter can release the function between
  // finding it and counting the use. The hold then carries that count.
  f->IncUseCount();
  return TDVEStoredFunctionHold(f);
}

// Returns false, with resultValue untouched, when no function has this name. The manager's lock is
// already free while the function runs, so its body can reach other stored functions through the
// manager; the hold is what keeps it alive.
bool TDVEStoredFunctionManager::ExecuteStoredFunction(TDVEBaseSession* session, const std::u16string& functionName,
                                                      TDVEVariant& resultValue, const TDVESQLParams* params) {
  TDVEStoredFunctionHold held = AcquireStoredFunction(functionName, session);
  if (!held) return false;
  held.get()->RunWithParams(session, params, resultValue);
  return true;
}

// When the name is unknown the hold is empty, params is null and the lexer has not moved, so the
// caller can try to read the name as something else.
TDVEStoredFunctionHold TDVEStoredFunctionManager::ParseStoredFunctionParams(TDVEBaseSession* session, TDVELexer& lexer,
                                                                            TDVEStoredFunctionObject* parentFunction,
                                                                            TToken& token,
                                                                            const std::u16string& functionName,
                                                                            std::unique_ptr<TDVEObject>& params) {
  params.reset();
  TDVEStoredFunctionHold held = AcquireStoredFunction(functionName, session);
  if (held) params = held.get()->ParseCallArguments(session, lexer, token, parentFunction);
  return held;
}

// The output lists are cleared only after the count checks, so a mismatch leaves them as passed
// in. sqlScripts may be null.
void TDVEStoredFunctionManager::GetStoredFunctions(TDVEWideStringList* functionNames, TDVEWideStringList* sqlScripts,
                                                   bool sortNamesByAlphabet) {
  if (!functionNames) throw EDVEException(12067, u"Nil pointer occured");
  TManagerLock lock(*this, false);
  CheckCounts({12069, 12070, 12071, 12072});
  functionNames->Clear();
  if (sqlScripts) sqlScripts->Clear();
  for (int32_t i = 0; i < FHeader.Count; ++i) {
    functionNames->Add(FFunctionNames->GetString(i));
    if (sqlScripts && !sortNamesByAlphabet) sqlScripts->Add(FFunctionSQL->GetString(i));
  }
  if (!sortNamesByAlphabet) return;
  functionNames->Sort();
  if (!sqlScripts) return;
  // Sorting moves only the names, so the scripts are gathered afterwards by looking each name up.
  // Stored names b, a come out as a, b, with the script of a first, and the same index fits both
  // lists.
  for (int32_t i = 0; i < functionNames->Count(); ++i) {
    const std::u16string name = functionNames->GetStrings(i);
    const int32_t index = FindFunctionIndex(name);
    if (index < 0) throw EDVEException(12068, u"Error - cannot find function '%s'", {name});
    sqlScripts->Add(FFunctionSQL->GetString(index));
  }
}

// Appends to sql without clearing it, and puts a line break before a text only when something
// precedes it. Texts "A;\r\n" and "B;" added to an empty string give "A;\r\nB;".
void TDVEStoredFunctionManager::ExportStoredFunctionsToSQL(std::u16string& sql) {
  TManagerLock lock(*this, false);
  CheckCounts({12134, 12135, 12136, 12137});
  for (int32_t i = 0; i < FHeader.Count; ++i) {
    if (!sql.empty()) sql += u"\r\n";
    // Each text ends at its semicolon: whether a line break was kept after
    // it depends only on how the statement was cut from its script.
    std::u16string text = FFunctionSQL->GetString(i);
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.pop_back();
    sql += text;
  }
}

// Parsing happens before the lock is taken, so other users of the manager are not held up by it.
void TDVEStoredFunctionManager::CreateStoredFunction(TDVEBaseSession* session, const std::u16string& sqlScript) {
  std::unique_ptr<TDVEStoredFunctionObject> parsed;
  try {
    parsed = ParseFunctionScript(session, sqlScript);
  } catch (const std::exception& e) {
    throw EDVEException(12012, kParseMessage, {platform::ExceptionMessage(e), sqlScript});
  }
  TManagerLock lock(*this, true);
  InternalCreateStoredFunction(parsed.get(), sqlScript);
  // Ownership passes to the list only here, after success; if the insert raised, parsed frees the
  // object.
  parsed.release();
}

// For an already parsed object: the manager owns it after a normal return, the caller still does
// after an error.
void TDVEStoredFunctionManager::CreateStoredFunction(TDVEStoredFunctionObject* storedFunction,
                                                     const std::u16string& sqlScript) {
  TManagerLock lock(*this, true);
  InternalCreateStoredFunction(storedFunction, sqlScript);
}

void TDVEStoredFunctionManager::DropStoredFunction(TDVEBaseSession*, const std::u16string& functionName) {
  TManagerLock lock(*this, true);
  InternalDropStoredFunction(functionName);
}

// Unlike creation, the new script is parsed with the exclusive lock held, so the parser callback
// runs inside it.
void TDVEStoredFunctionManager::AlterStoredFunction(TDVEBaseSession* session, const std::u16string& functionName,
                                                    const std::u16string& newSQLScript) {
  TManagerLock lock(*this, true);
  InternalAlterStoredFunction(session, functionName, newSQLScript);
}

void TDVEStoredFunctionManager::AlterStoredFunctionRename(TDVEBaseSession* session, const std::u16string& functionName,
                                                          const std::u16string& newFunctionName) {
  TManagerLock lock(*this, true);
  InternalAlterStoredFunctionRename(session, functionName, newFunctionName);
}

// FHeader is left alone, so its Count no longer fits the empty lists until the caller resets or
// reloads it.
void TDVEStoredFunctionManager::ClearFunctions() {
  // One function that fails to clear does not keep the others; the first
  // failure is raised once the list is empty.
  std::exception_ptr firstError;
  for (TDVEStoredFunctionObject* f : FFunctions) {
    if (!f) continue;
    try {
      // A function in use is not cleared, as its holder may still be running it; the list just
      // gives up its share through Release.
      if (!f->IsInUse()) f->ClearFunction();
    } catch (...) {
      if (!firstError) firstError = std::current_exception();
    }
    Release(f);
  }
  FFunctions.clear();
  FFunctionNames->Clear();
  FFunctionSQL->Clear();
  FFunctionHeaders.clear();
  if (firstError) std::rethrow_exception(firstError);
}

// With skipSFMHeader the caller must have set FHeader beforehand, because its Count says how many
// function headers to read. Parsed functions whose name and text checksums both come back are
// kept, which saves parsing them again.
void TDVEStoredFunctionManager::Load(platform::TStream& stream, bool skipSFMHeader) {
  struct SetAside {
    TDVEStoredFunctionObject* function;
    uint32_t nameCRC;
    uint32_t sqlCRC;
  };
  // Parsed objects are taken out of FFunctions before ClearFunctions runs, otherwise it would
  // clear and release the ones that might be reused.
  std::vector<SetAside> aside;
  for (size_t i = 0; i < FFunctions.size(); ++i)
    if (FFunctions[i] && i < FFunctionHeaders.size())
      aside.push_back({FFunctions[i], FFunctionHeaders[i].NameCRC, FFunctionHeaders[i].SQLCRC});
    else if (FFunctions[i])
      Release(FFunctions[i]);
  FFunctions.clear();
  ClearFunctions();
  auto releaseAside = [&] {
    for (SetAside& a : aside) Release(std::exchange(a.function, nullptr));
  };
  // After any later error the set-aside functions are released and the lists emptied, so no
  // half-loaded set remains. Each pointer is nulled as it is released or reused, so none is
  // released twice.
  platform::TOnFailure onFailure([&] {
    releaseAside();
    DVECleanUpAfterError([&] { ClearFunctions(); });
  });
  if (!skipSFMHeader) {
    uint8_t bytes[kSFMHeaderSize];
    DVEReadBufferFromStream(bytes, kSFMHeaderSize, stream, 12013);
    FHeader = TDVESFMHeader::Decode(bytes);
  }
  // Computed in 64 bits so a large Count cannot overflow. The test below runs before the buffer is
  // allocated, so a damaged Count raises 12471 instead of asking for a huge block.
  const int64_t headerSize = static_cast<int64_t>(kFunctionHeaderSize) * FHeader.Count;
  const int64_t position = stream.Position();
  const int64_t size = stream.Size();
  if (FHeader.Count < 0 || position + headerSize > size)
    throw EDVEException(12471,
                        u"Error - cannot load stored functions from stream (too small size). Stream.Position = %d, "
                        u"Stream.Size = %d, headerSize = %d, FHeader.Count = %d",
                        {position, size, headerSize, FHeader.Count});
  std::vector<uint8_t> bytes(static_cast<size_t>(headerSize));
  if (headerSize > 0) DVEReadBufferFromStream(bytes.data(), static_cast<int32_t>(headerSize), stream, 12014);
  std::vector<TDVEStoredFunctionHeader> headers;
  for (int32_t i = 0; i < FHeader.Count; ++i)
    headers.push_back(DecodeFunctionHeader(bytes.data() + static_cast<size_t>(i) * kFunctionHeaderSize));
  try {
    FFunctionNames->LoadFromStream(stream);
  } catch (const std::exception& e) {
    throw EDVEException(12015, kLoadMessage, {platform::ExceptionMessage(e)});
  }
  try {
    FFunctionSQL->LoadFromStream(stream);
  } catch (const std::exception& e) {
    throw EDVEException(12016, kLoadMessage, {platform::ExceptionMessage(e)});
  }
  FFunctionHeaders = std::move(headers);
  // Entries start null, meaning not parsed yet; GetFunctionObject fills them on first use.
  FFunctions.assign(FFunctionHeaders.size(), nullptr);
  for (size_t i = 0; i < FFunctionHeaders.size(); ++i) {
    for (SetAside& a : aside) {
      if (!a.function || a.nameCRC != FFunctionHeaders[i].NameCRC) continue;
      // The same text checksum means the parsed object still fits and moves to its new index,
      // which may differ from the old one. A different one means the function was altered, so the
      // object is dropped and the new text is parsed on demand.
      if (a.sqlCRC == FFunctionHeaders[i].SQLCRC) {
        FFunctions[i] = std::exchange(a.function, nullptr);
      } else {
        Release(std::exchange(a.function, nullptr));
      }
      break;
    }
  }
  // What is left here matched no loaded name, so those functions are gone from the new set.
  releaseAside();
}

// Writes the optional SFM header, the function headers, the names and then the texts, with one
// error code for each section in that order. Changing the order means changing Load too.
void TDVEStoredFunctionManager::WriteList(platform::TStream& stream, bool withSFMHeader, const int32_t (&codes)[4]) {
  if (withSFMHeader) {
    uint8_t head[kSFMHeaderSize];
    FHeader.Encode(head);
    DVEWriteBufferToStream(head, kSFMHeaderSize, stream, codes[0]);
  }
  const int32_t count = static_cast<int32_t>(FFunctionHeaders.size());
  if (FHeader.Count > 0 && count > 0) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * kFunctionHeaderSize);
    for (int32_t i = 0; i < count; ++i)
      EncodeFunctionHeader(FFunctionHeaders[static_cast<size_t>(i)],
                           bytes.data() + static_cast<size_t>(i) * kFunctionHeaderSize);
    DVEWriteBufferToStream(bytes.data(), static_cast<int32_t>(bytes.size()), stream, codes[1]);
  }
  try {
    FFunctionNames->SaveToStream(stream, false);
  } catch (const std::exception& e) {
    throw EDVEException(codes[2], kLoadMessage, {platform::ExceptionMessage(e)});
  }
  try {
    FFunctionSQL->SaveToStream(stream, false);
  } catch (const std::exception& e) {
    throw EDVEException(codes[3], kLoadMessage, {platform::ExceptionMessage(e)});
  }
}

// Replaces whatever the stream held: it is sized up front from the lists and written from position
// 0. The caller holds the lock; SaveCopy is the form that takes it.
void TDVEStoredFunctionManager::Save(TDVEMemoryStream& stream, bool bSkipSFMHeader) {
  const int32_t count = static_cast<int32_t>(FFunctionHeaders.size());
  stream.SetSize(kSFMHeaderSize + static_cast<int64_t>(kFunctionHeaderSize) * count + FFunctionNames->UsedSize() +
                 FFunctionSQL->UsedSize());
  stream.SetPosition(0);
  WriteList(stream, !bSkipSFMHeader, {11991, 11992, 11994, 11995});
}

void TDVEStoredFunctionManager::SaveCopy(TDVEMemoryStream& stream) {
  TManagerLock lock(*this, false);
  Save(stream, false);
}

// The count comes from the stream, but State continues from this manager's own value. With State 7
// here and 3 in the source, the result is 8, so a reader that saw 7 notices the change; taking
// over 3 could repeat a value already seen.
void TDVEStoredFunctionManager::InternalLoadCopy(platform::TStream& stream) {
  const uint32_t state = FHeader.State;
  Load(stream, false);
  FHeader.State = state + 1;
}

// The source's lock is released before this manager's is taken. The two are never held together,
// so two managers copying from each other cannot deadlock.
void TDVEStoredFunctionManager::CopyStoredFunctions(TDVEStoredFunctionManager& source) {
  TDVEMemoryStream stream;
  source.SaveCopy(stream);
  // Saving leaves the position behind the written data, and Load reads from the current position.
  stream.SetPosition(0);
  TManagerLock lock(*this, true);
  InternalLoadCopy(stream);
}

void TDVEStoredFunctionManager::Save(platform::TStream& stream) {
  WriteList(stream, true, {12017, 12018, 12019, 12020});
}

}  // namespace dve
