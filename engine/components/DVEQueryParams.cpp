// Binding the query's parameters to the statement's parameters by data type.
#include <string>
#include <vector>

#include "engine/components/DVEQuery.h"
#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVESQLParams.h"
#include "platform/db/FieldType.h"
#include "platform/rtl/Encoding.h"

namespace dve {

namespace {

bool FitsTheAnsiCodePage(const std::u16string& text) {
  for (char16_t c : text)
    if (platform::WideCharToAnsiByte(c) < 0) return false;
  return true;
}

// The parameter's value and type in p, which has its name.
void BindValue(const platform::TParam& param, TDVESQLParam& p) {
  if (param.IsNull()) {
    p.Clear(bftUnknown);
    return;
  }
  p.Clear(AdvancedFieldTypeToBaseFieldType(FieldTypeToAdvancedFieldType(param.DataType())));
  switch (param.DataType()) {
    case platform::ftString: {
      const std::u16string text = param.AsString();
      // A text with characters that Windows-1252 does not have would be
      // stored and compared as something else: it binds as wide text.
      if (FitsTheAnsiCodePage(text)) {
        p.SetAsString(platform::WideToAnsi(text));
      } else {
        p.Clear(AdvancedFieldTypeToBaseFieldType(FieldTypeToAdvancedFieldType(platform::ftWideString)));
        p.SetAsWideString(text);
      }
      break;
    }
    case platform::ftBlob:
    case platform::ftMemo:
    case platform::ftGraphic:
    case platform::ftFmtMemo: {
      p.Clear(bftBlob);
      const std::vector<uint8_t> bytes = param.AsBlob();
      if (!bytes.empty()) p.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), bftBlob, true, false);
      break;
    }
    case platform::ftWideString:
      p.SetAsWideString(param.AsWideString());
      break;
    default:
      p.SetAsVariant(param.Value());
      break;
  }
}

}  // namespace

void DVEBindQueryParam(const platform::TParam& param, TDVESQLParams& target) {
  TDVESQLParam& p = *target.AddCreated();
  p.SetName(param.Name());
  BindValue(param, p);
}

void DVEBindQueryParams(const platform::TParams& params, TDVESQLParams& target) {
  // A re-run binds the names of the last run: their parameters take the new
  // values in place, as new ones would (a name's checksum is not made again).
  bool same = target.Count() == params.Count();
  for (int32_t i = 0; same && i < params.Count(); ++i) same = target.GetValue(i)->Name() == params.Items(i)->Name();
  if (!same) {
    target.Clear();
    for (int32_t i = 0; i < params.Count(); ++i) DVEBindQueryParam(*params.Items(i), target);
    return;
  }
  for (int32_t i = 0; i < params.Count(); ++i) {
    TDVESQLParam& p = *target.GetValue(i);
    p.Clear(bftUnknown);
    p.SetMaxStrLen(0);
    BindValue(*params.Items(i), p);
  }
}

}  // namespace dve
