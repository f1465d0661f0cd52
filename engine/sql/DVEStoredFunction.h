// Stored functions and procedures: the parsed routine and its runs, the
// definition grammar, the call node, the procedural statements (assignment,
// BEGIN ... END, IF ... THEN ... ELSE) and the four statements that manage
// routines (CREATE, DROP, ALTER, EXECUTE). The storage layer keeps the
// definitions and reaches this code through its plug-in
// (TDVEStoredFunctionObject, DVESetStoredFunctionParser).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVESQLParams.h"
#include "engine/sql/DVEExprNodes.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVESQLCommand.h"
#include "engine/storage/DVEStoredFunctions.h"

namespace dve {

// Nested calls deeper than this raise 12237 (a routine that reaches itself
// would otherwise overflow the stack).
inline constexpr int32_t kDVEMaxStoredFunctionDepth = 64;

class TDVEStoredFunction : public TDVEStoredFunctionObject {
 public:
  // Takes params over (may be nil). A result type other than bftUnknown
  // appends the entry RESULT, NULL of that type, resultTypeSize as its size.
  TDVEStoredFunction(std::u16string functionName, std::unique_ptr<TDVESQLParams> params, int32_t paramCount,
                     TDVEBaseFieldType resultType, int32_t resultTypeSize);
  ~TDVEStoredFunction() override;

  std::u16string FunctionName() const override { return FFunctionName; }
  bool IsInUse() const override;
  void ClearFunction() override;
  void ReleaseFunction() noexcept override;
  void IncUseCount() override;
  void DecUseCount() noexcept override;
  void RunWithParams(TDVEBaseSession* session, const TDVESQLParams* params, TDVEVariant& resultValue) override;
  std::unique_ptr<TDVEObject> ParseCallArguments(TDVEBaseSession* session, TDVELexer& lexer, TToken& token,
                                                 TDVEStoredFunctionObject* parentFunction) override;

  // -1 when absent (case-insensitive).
  int32_t GetParamIndex(const std::u16string& name) const;
  // A copy of every entry (value, type, name, size); nil without entries.
  std::unique_ptr<TDVESQLParams> GetParams() const;
  // Runs the body on callParams (the run's own copy); resultValue is
  // needed exactly when the routine has a result type (12118).
  void Execute(TDVEBaseSession* session, TDVESQLParams* callParams, TDVEVariant* resultValue);
  void SetCommands(std::vector<std::unique_ptr<TDVESQLCommand>> commands) { FCommands = std::move(commands); }

  TDVEBaseFieldType ResultType() const { return FResultType; }
  int32_t ResultTypeSize() const { return FResultTypeSize; }
  int32_t ParamCount() const { return FParamCount; }
  const TDVESQLParams* Params() const { return FParams.get(); }
  int32_t CommandCount() const { return static_cast<int32_t>(FCommands.size()); }
  const TDVESQLCommand* Command(int32_t i) const { return FCommands[static_cast<size_t>(i)].get(); }

 private:
  std::u16string FFunctionName;
  TDVEBaseFieldType FResultType = bftUnknown;
  int32_t FResultTypeSize = 0;
  std::unique_ptr<TDVESQLParams> FParams;
  std::vector<std::unique_ptr<TDVESQLCommand>> FCommands;
  int32_t FParamCount = 0;
  mutable std::mutex FLock;  // the use count and the release mark
  int32_t FUseCount = 0;
  bool FFreeIfNotUsed = false;
};

// The argument list of a call, as the storage plug-in hands it on.
class TDVECallArguments : public TDVEObject {
 public:
  std::unique_ptr<TDVEExpressions> List;
};

// Parses a whole CREATE FUNCTION / PROCEDURE text; raises on errors.
std::unique_ptr<TDVEStoredFunction> DVEParseStoredFunctionScript(TDVEBaseSession* session,
                                                                 std::u16string_view sqlScript);

// A stored-function call; the routine is looked up by the name it was
// resolved by each time the node is evaluated.
class TDVEExprNodeStoredFunction : public TDVEExprNode {
 public:
  // The arguments are the node's children.
  TDVEExprNodeStoredFunction(TDVEExpression* parentExpr, std::u16string storedFunctionName);
  const char16_t* ClassName() const override { return u"TDVEExprNodeStoredFunction"; }
  TDVEVariant& GetDataValue() override;
  // A stored function runs statements of its own.
  bool CollectBufferFields(std::vector<int32_t>&) const override { return false; }
  TDVEAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;
  std::unique_ptr<TDVEExprNode> CreateEmptyCopy(TDVEExpression* parentExpr) const override;
  void Assign(const TDVEExprNode* source) override;
  const std::u16string& StoredFunctionName() const { return FStoredFunctionName; }

 private:
  std::u16string FStoredFunctionName;
};

// The routine of that name held for a run (its use count raised under the
// manager's lock); empty without a session or routine.
TDVEStoredFunctionHold DVEAcquireStoredFunction(TDVEBaseSession* session, const std::u16string& name);

// ---- Procedural statements ----

class TDVESQLAssign : public TDVESQLCommand {
 public:
  using TDVESQLCommand::TDVESQLCommand;
  const char16_t* ClassName() const override { return u"TDVESQLAssign"; }
  void Parse() override;
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  void UpdateExpressionParams() override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
  void Assign(const TDVESQLCommand* source) override;

 private:
  std::unique_ptr<TDVEExpression> FExpression;
  std::unique_ptr<TDVEExprNodeVariable> FVariable;
};

class TDVERSQLBeginEndCommandsBlock : public TDVESQLCommand {
 public:
  using TDVESQLCommand::TDVESQLCommand;
  const char16_t* ClassName() const override { return u"TDVERSQLBeginEndCommandsBlock"; }
  void UpdateParams(TDVESQLParams& sqlParams) override;
  void Parse() override;
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  void UpdateExpressionParams() override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
  void Assign(const TDVESQLCommand* source) override;
  int32_t CommandCount() const { return static_cast<int32_t>(FCommands.size()); }

 private:
  std::vector<std::unique_ptr<TDVESQLCommand>> FCommands;
};

class TDVESQLIfThenElse : public TDVESQLCommand {
 public:
  using TDVESQLCommand::TDVESQLCommand;
  const char16_t* ClassName() const override { return u"TDVESQLIfThenElse"; }
  void Parse() override;
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  void UpdateExpressionParams() override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
  void Assign(const TDVESQLCommand* source) override;
  bool HasElse() const { return FElseCommand != nullptr; }

 private:
  std::unique_ptr<TDVEExpression> FIfCondition;
  std::unique_ptr<TDVESQLCommand> FThenCommand;
  std::unique_ptr<TDVESQLCommand> FElseCommand;
};

// ---- Stored-function statements ----

class TDVECreateStoredFunction : public TDVESQLCommand {
 public:
  using TDVESQLCommand::TDVESQLCommand;
  ~TDVECreateStoredFunction() override;
  const char16_t* ClassName() const override { return u"TDVECreateStoredFunction"; }
  void Parse() override;
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
  // A copy parses the source text again: it never shares the function.
  void Assign(const TDVESQLCommand* source) override;

 private:
  std::unique_ptr<TDVEObject> LCreateStoredFunction;
  std::u16string FSQLScript;
};

class TDVEDropStoredFunction : public TDVESQLCommand {
 public:
  using TDVESQLCommand::TDVESQLCommand;
  const char16_t* ClassName() const override { return u"TDVEDropStoredFunction"; }
  void Parse() override;
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
  void Assign(const TDVESQLCommand* source) override;

 private:
  std::u16string FFunctionName;
};

class TDVEAlterStoredFunction : public TDVESQLCommand {
 public:
  using TDVESQLCommand::TDVESQLCommand;
  ~TDVEAlterStoredFunction() override;
  const char16_t* ClassName() const override { return u"TDVEAlterStoredFunction"; }
  void Parse() override;
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
  void Assign(const TDVESQLCommand* source) override;

 private:
  enum TKind : uint8_t { akNone, akModify, akRename };
  std::u16string FFunctionName;
  std::u16string FNewScript;
  std::u16string FNewFunctionName;
  TKind FAlterType = akNone;
  int32_t FErrLine = 0;
  int32_t FErrColumn = 0;
};

class TDVEExecuteStoredFunction : public TDVESQLCommand {
 public:
  using TDVESQLCommand::TDVESQLCommand;
  const char16_t* ClassName() const override { return u"TDVEExecuteStoredFunction"; }
  void Parse() override;
  // Looks the routine up again by name (12182 when it is gone).
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  void UpdateExpressionParams() override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
  void Assign(const TDVESQLCommand* source) override;

 private:
  std::u16string FFunctionName;
  std::unique_ptr<TDVEExpressions> FParams;
};

// Where the text's first statement is complete, as DVEScanStatement finds
// it: end is the position after the ";" that completes it. False while it
// is incomplete.
bool DVEFindStatementEnd(std::u16string_view text, size_t& end);

}  // namespace dve
