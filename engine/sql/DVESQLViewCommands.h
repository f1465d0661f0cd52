// CREATE VIEW and DROP VIEW: the view goes to the session, which keeps its
// query text and runs it again whenever the view is opened.
#pragma once

#include <memory>
#include <string>

#include "engine/foundation/DVEWideStringList.h"
#include "engine/sql/DVEDDLTable.h"

namespace dve {

class TDVEDDLCreateView : public TDVEDDLTableManipulation {
 public:
  using TDVEDDLTableManipulation::TDVEDDLTableManipulation;
  const char16_t* ClassName() const override { return u"TDVEDDLCreateView"; }
  void Parse() override;
  // 12598 without a session.
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
  void Assign(const TDVESQLCommand* source) override;

  bool FIfNotExists = false;
  bool FWithCheckOption = false;
  std::unique_ptr<TDVEWideStringList> FColumnNames;  // nil when the statement names none
  // The query as SQL text: its tokens written back (quotes and brackets
  // restored) with single blanks between.
  std::u16string FSelectStatement;
};

class TDVEDDLDropView : public TDVEDDLTableManipulation {
 public:
  using TDVEDDLTableManipulation::TDVEDDLTableManipulation;
  const char16_t* ClassName() const override { return u"TDVEDDLDropView"; }
  void Parse() override;
  // 12605 without a session.
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
  void Assign(const TDVESQLCommand* source) override;

  bool FCascade = false;
};

}  // namespace dve
