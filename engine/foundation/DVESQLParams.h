// SQL parameters: a parameter is a named typed value (statement and stored
// function parameters, session variables); a parameter list keeps them in
// order, finds them by the case-insensitive checksum of their names, has a
// stream form and a hash by which the SQL processor sees changed values.
//
// Stream form of a list (little-endian): count (signed 32-bit), then for
// each parameter its name (4-byte byte count, UTF-16LE units) and its typed
// value's stream form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/foundation/DVETypesArrays.h"
#include "engine/foundation/DVEVariantCore.h"

namespace dve {

// The hash of a list without parameters, and the start of every list's hash.
inline constexpr uint32_t DVEParamsHashSeed = 0xF37ADE3B;

class TDVESQLParam : public TDVEVariant {
 public:
  TDVESQLParam();
  ~TDVESQLParam() override;

  // Name (4-byte count and UTF-16 units), then the value's stream form.
  void LoadFromStream(platform::TStream& stream) override;
  void SaveToStream(platform::TStream& stream) const override;
  // The value as TDVEVariant::Assign; with assignName and a parameter as
  // source, its name too.
  void Assign(const TDVEVariant* source, bool copyDataFlag, bool assignName) override;

  const std::u16string& Name() const { return FName; }
  // The old name is wiped before it is released.
  void SetName(const std::u16string& name);
  // Case-insensitive checksum of the name; 0 for the empty name.
  uint32_t NameCRC() const { return FNameCRC; }

 private:
  std::u16string FName;
  uint32_t FNameCRC = 0;
};

class TDVESQLParams {
 public:
  TDVESQLParams();
  ~TDVESQLParams();
  TDVESQLParams(const TDVESQLParams&) = delete;
  TDVESQLParams& operator=(const TDVESQLParams&) = delete;

  int32_t Count() const { return FParamList.Count(); }
  // The parameter at a position (the list's error 11611 for a bad one); the
  // list keeps it.
  TDVESQLParam* GetValue(int32_t index) const;
  // Frees the parameter at the position and keeps value there.
  void SetValue(int32_t index, std::unique_ptr<TDVESQLParam> value);
  // A new NULL parameter without name and type, appended; the list keeps it.
  TDVESQLParam* AddCreated();
  void Clear();
  // Deep copies with names; raises 12092 for null.
  void Assign(const TDVESQLParams* source);

  // Names match without regard to case: the checksum finds candidates and
  // the upper-cased text confirms them (two names can share a checksum).
  // FindByNameCRC goes by the checksum alone.
  TDVESQLParam* GetParamByName(const std::u16string& name) const;
  int32_t GetParamIndexByName(const std::u16string& name) const;
  int32_t FindByNameCRC(uint32_t nameCRC) const;

  void LoadFromStream(platform::TStream& stream);
  void SaveToStream(platform::TStream& stream) const;

  uint32_t GetHashValue() const;

  // No parameter: Null; one: its variant; more: an array 0 .. Count - 1.
  platform::Variant AsVariant() const;
  // Null empties the list; an array fills parameters 0 .. n - 1 (adding
  // those missing); anything else goes to parameter 0.
  void SetAsVariant(const platform::Variant& value);

 private:
  TDVEList FParamList;  // of owned TDVESQLParam
};

}  // namespace dve
