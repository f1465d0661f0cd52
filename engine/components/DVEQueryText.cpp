// The query's life, its SQL text and the parameters the text names.
#include <string>
#include <string_view>

#include "engine/components/DVEQuery.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/sql/DVELexer.h"
#include "platform/rtl/Classes.h"

namespace dve {

namespace {

// A working copy of the SQL text, wiped before it is released: the text
// may carry values the user typed.
struct TWipedText {
  std::u16string Text;
  ~TWipedText() { DVEWipeWideString(Text, false); }
};

// Sets a flag for a scope and gives it its old value back.
struct TFlagScope {
  bool& Flag;
  bool Old;
  TFlagScope(bool& flag, bool value) : Flag(flag), Old(flag) { Flag = value; }
  ~TFlagScope() { Flag = Old; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;
};

}  // namespace

TDVEQuery::TDVEQuery(platform::TComponent* owner)
    : TDVEDataSet(owner),
      FSQL(std::make_unique<TDVEWideStringList>()),
      FParams(std::make_unique<platform::TParams>(this)),
      FDataLink(std::make_unique<TDVEQueryDataLink>(this)) {
  SetIsTable(false);
  FSQL->SetOnChange([this](TDVEWideStringList*) { SQLTextChanged(); });
}

TDVEQuery::~TDVEQuery() {
  Destroying();
  try {
    CloseAndUnprepare();
  } catch (...) {
    // A destructor cannot report; the statement and cursor are freed below.
  }
  FSQL->SetOnChange(nullptr);
  FDataLink.reset();
  FStmtHandle.reset();
  DVEWipeWideString(FText, false);
  DVEWipeWideString(FGivenText, false);
}

void TDVEQuery::SetSQL(const TDVEWideStringList& value) {
  TWipedText current{FSQL->GetText()};
  TWipedText next{const_cast<TDVEWideStringList&>(value).GetText()};
  if (current.Text == next.Text) return;
  CloseAndUnprepare();
  FSQL->Assign(&value);
}

void TDVEQuery::SetSQLText(std::u16string_view value) {
  if (FHasGivenText && FGivenText == value) return;
  TDVEWideStringList list;
  list.SetText(value);
  TWipedText current{FSQL->GetText()};
  TWipedText next{list.GetText()};
  DVEWipeWideString(FGivenText, false);
  FGivenText = value;
  FHasGivenText = true;
  if (current.Text != next.Text) {
    TFlagScope given(FSettingGivenText, true);
    CloseAndUnprepare();
    FSQL->Assign(&list);
    return;
  }
  // The same lines with other line breaks: only the statement changes.
  CloseAndUnprepare();
  DVEWipeWideString(FText, false);
  FText = FGivenText;
}

std::u16string TDVEQuery::SQLText() {
  return FHasGivenText ? FGivenText : FSQL->GetText();
}

void TDVEQuery::CloseAndUnprepare() {
  Close();
  UnPrepare();
}

void TDVEQuery::SQLTextChanged() {
  if (!FSettingGivenText && FHasGivenText) {
    DVEWipeWideString(FGivenText, false);
    FHasGivenText = false;
  }
  if (HasState(platform::csReading) || HasState(platform::csLoading)) {
    if (RewritePositionalParams()) return;
    TWipedText text{SQLText()};
    FParams->ParseSQL(text.Text, false);
    FText = text.Text;
    return;
  }
  CloseAndUnprepare();
  if (!FDoNotCallFixParam && RewritePositionalParams()) return;
  TWipedText text{SQLText()};
  if (FParamCheck || HasState(platform::csDesigning)) {
    platform::TParams list(this);
    list.ParseSQL(text.Text, true);
    list.AssignValues(*FParams);
    FParams->Clear();
    FParams->Assign(&list);
  }
  DVEWipeWideString(FText, false);
  FText = text.Text;
  DataEvent(platform::dePropertyChange, 0);
}

bool TDVEQuery::RewritePositionalParams() {
  TWipedText text{SQLText()};
  if (text.Text.find(u'?') == std::u16string::npos) return false;
  TWipedText named;
  ConvertPositionalParamsToNamed(text.Text, named.Text);
  if (named.Text == text.Text) return false;
  TFlagScope noRewrite(FDoNotCallFixParam, true);
  // A given text stays given, rewritten.
  TFlagScope given(FSettingGivenText, FHasGivenText);
  if (FHasGivenText) {
    DVEWipeWideString(FGivenText, false);
    FGivenText = named.Text;
  }
  FSQL->SetText(named.Text);
  return true;
}

void TDVEQuery::PSSetCommandText(const std::u16string& commandText) {
  if (!commandText.empty()) SetSQLText(commandText);
}

void TDVEQuery::PSSetParams(const platform::TParams& params) {
  if (!params.IsEmpty()) FParams->Assign(&params);
  Close();
}

}  // namespace dve
