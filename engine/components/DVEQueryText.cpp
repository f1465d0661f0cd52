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
}

void TDVEQuery::SetSQL(const TDVEWideStringList& value) {
  TWipedText current{FSQL->GetText()};
  TWipedText next{const_cast<TDVEWideStringList&>(value).GetText()};
  if (current.Text == next.Text) return;
  CloseAndUnprepare();
  FSQL->Assign(&value);
}

void TDVEQuery::SetSQLText(std::u16string_view value) {
  TDVEWideStringList list;
  list.SetText(value);
  SetSQL(list);
}

void TDVEQuery::CloseAndUnprepare() {
  Close();
  UnPrepare();
}

void TDVEQuery::SQLTextChanged() {
  if (HasState(platform::csReading) || HasState(platform::csLoading)) {
    if (RewritePositionalParams()) return;
    TWipedText text{FSQL->GetText()};
    FParams->ParseSQL(text.Text, false);
    FText = text.Text;
    return;
  }
  CloseAndUnprepare();
  if (!FDoNotCallFixParam && RewritePositionalParams()) return;
  TWipedText text{FSQL->GetText()};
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
  TWipedText text{FSQL->GetText()};
  if (text.Text.find(u'?') == std::u16string::npos) return false;
  TWipedText named;
  ConvertPositionalParamsToNamed(text.Text, named.Text);
  if (named.Text == text.Text) return false;
  struct TFlag {
    bool& flag;
    ~TFlag() { flag = false; }
  } guard{FDoNotCallFixParam};
  FDoNotCallFixParam = true;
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
