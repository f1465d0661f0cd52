// Column definitions as CREATE TABLE and ALTER TABLE write them: each
// attribute the statement gave, paired with a flag that says it was given,
// so that only what was written reaches a table's field definition (ALTER
// TABLE ... MODIFY changes exactly what it names).
//
// Ownership: a definition owns its three values; the list owns its
// definitions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/DVECompressBuffers.h"
#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVEVariant.h"

namespace dve {

class TSQLFieldDef {
 public:
  // Empty name, nothing given, aftUnknown, the three values NULL of
  // bftUnknown.
  TSQLFieldDef();
  TSQLFieldDef(const TSQLFieldDef&) = delete;
  TSQLFieldDef& operator=(const TSQLFieldDef&) = delete;

  // Copies every field; the values by value (data and name). 12187 for nil.
  void Assign(const TSQLFieldDef* source);

  std::u16string FieldName;
  bool newFieldType = false;
  TDVEAdvancedFieldType FieldType = aftUnknown;
  bool newLength = false;
  int32_t Length = 0;  // characters of text types, bytes of byte types
  bool newRequired = false;
  bool Required = false;
  bool newAutoincIncrement = false;
  int64_t AutoincIncrement = 0;
  bool newAutoincLastValue = false;
  int64_t AutoincLastValue = 0;  // the counter's initial value
  bool newAutoincMinValue = false;
  int64_t AutoincMinValue = 0;
  bool newAutoincMaxValue = false;
  int64_t AutoincMaxValue = 0;
  bool newAutoincCycled = false;
  bool AutoincCycled = false;
  bool newBlobBlockSize = false;
  int32_t BlobBlockSize = 0;
  bool newBlobCompressionAlgorithm = false;
  TDVECompressionAlgorithm BlobCompressionAlgorithm = acaNone;
  bool newBlobCompressionMode = false;
  uint8_t BlobCompressionMode = 0;
  bool newDefaultValue = false;
  const std::unique_ptr<TDVEVariant> DefaultValue;  // owned, never null
  bool newMinValue = false;
  const std::unique_ptr<TDVEVariant> MinValue;  // owned, never null
  bool newMaxValue = false;
  const std::unique_ptr<TDVEVariant> MaxValue;  // owned, never null
  bool newPrimaryKey = false;
  bool PrimaryKey = false;
  bool newUnique = false;
  bool Unique = false;
};

class TSQLFieldDefs {
 public:
  TSQLFieldDefs() = default;
  TSQLFieldDefs(const TSQLFieldDefs&) = delete;
  TSQLFieldDefs& operator=(const TSQLFieldDefs&) = delete;

  void Clear() { List.clear(); }
  // A new empty definition, appended.
  TSQLFieldDef* AddCreated();
  int32_t Count() const { return static_cast<int32_t>(List.size()); }
  // An index outside the list raises platform::EListError.
  TSQLFieldDef* Items(int32_t index) const;
  // Clears, then one copy per source definition, in order.
  void Assign(const TSQLFieldDefs& source);

 private:
  std::vector<std::unique_ptr<TSQLFieldDef>> List;
};

}  // namespace dve
