/*
 * Creates and deep-copies column definitions, singly and as an ordered list. Copying a list clears
 * the target, then appends a fresh definition for each source entry and lets the single copy fill
 * it, so the two lists share no objects. The pointers that AddCreated and Items hand out are
 * borrowed: they survive growth of the list, because the vector relocates only the owning
 * pointers, and they dangle after Clear or a list Assign.
 */
#include "engine/sql/DVESQLFieldDefs.h"

#include <string>

#include "engine/foundation/DVEExcept.h"
#include "platform/rtl/Classes.h"

namespace dve {

// The three pointers are const, so they must be allocated here; Assign dereferences them without a
// check.
TSQLFieldDef::TSQLFieldDef()
    : DefaultValue(std::make_unique<TDVEVariant>()),
      MinValue(std::make_unique<TDVEVariant>()),
      MaxValue(std::make_unique<TDVEVariant>()) {}

void TSQLFieldDef::Assign(const TSQLFieldDef* source) {
  // Tested before the first write, so a nil source leaves the target as it was.
  if (!source) throw EDVEException(12187, u"Nil pointer occured");
  FieldName = source->FieldName;
  newFieldType = source->newFieldType;
  FieldType = source->FieldType;
  newLength = source->newLength;
  Length = source->Length;
  newRequired = source->newRequired;
  Required = source->Required;
  newAutoincIncrement = source->newAutoincIncrement;
  AutoincIncrement = source->AutoincIncrement;
  newAutoincLastValue = source->newAutoincLastValue;
  AutoincLastValue = source->AutoincLastValue;
  newAutoincMinValue = source->newAutoincMinValue;
  AutoincMinValue = source->AutoincMinValue;
  newAutoincMaxValue = source->newAutoincMaxValue;
  AutoincMaxValue = source->AutoincMaxValue;
  newAutoincCycled = source->newAutoincCycled;
  AutoincCycled = source->AutoincCycled;
  newBlobBlockSize = source->newBlobBlockSize;
  BlobBlockSize = source->BlobBlockSize;
  newBlobCompressionAlgorithm = source->newBlobCompressionAlgorithm;
  BlobCompressionAlgorithm = source->BlobCompressionAlgorithm;
  newBlobCompressionMode = source->newBlobCompressionMode;
  BlobCompressionMode = source->BlobCompressionMode;
  newDefaultValue = source->newDefaultValue;
  DefaultValue->Assign(source->DefaultValue.get(), true, true);
  newMinValue = source->newMinValue;
  MinValue->Assign(source->MinValue.get(), true, true);
  newMaxValue = source->newMaxValue;
  MaxValue->Assign(source->MaxValue.get(), true, true);
  newPrimaryKey = source->newPrimaryKey;
  PrimaryKey = source->PrimaryKey;
  newUnique = source->newUnique;
  Unique = source->Unique;
}

TSQLFieldDef* TSQLFieldDefs::AddCreated() {
  List.push_back(std::make_unique<TSQLFieldDef>());
  return List.back().get();
}

TSQLFieldDef* TSQLFieldDefs::Items(int32_t index) const {
  // Tested while still signed: -1 cast to size_t would become a huge index.
  if (index < 0 || index >= Count())
    throw platform::EListError("List index out of bounds (" + std::to_string(index) + ")");
  return List[static_cast<size_t>(index)].get();
}

void TSQLFieldDefs::Assign(const TSQLFieldDefs& source) {
  // Clear would otherwise empty the source before the loop reads it.
  if (&source == this) return;
  Clear();
  for (const auto& def : source.List) AddCreated()->Assign(def.get());
}

}  // namespace dve
