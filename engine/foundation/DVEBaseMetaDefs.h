// Schema definitions, part 1: the base of every definition (name, object
// id, name checksum), the base of the owning definition lists, and the
// sequence definitions. The stream forms are stored inside database files
// and table images byte for byte:
//   text   int32 byte count (2 x characters) then UTF-16LE, no terminator
//   int32/int64 little-endian; flag bytes 0 = false, read as true when not 0
// Every item moves with the strict stream routines under its own native
// error code (the codes stand beside each item in the sources).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/DVEDataTypes.h"

namespace dve {

class TDVEStream;

namespace defstream {
// Flags of index columns, index definitions, auto-increment fields and the
// view check option are the stream routines' Booleans (255 or 0); the
// sequence's Cycled flag alone is written as 1 or 0.
inline constexpr uint8_t kCycledTrue = 1;
inline constexpr uint8_t kCycledFalse = 0;
}  // namespace defstream

// The base of every schema definition. Definitions are not copied by value:
// Assign copies into an existing one, so that owned parts are never shared.
class TDVEMetaObjectDef {
 public:
  TDVEMetaObjectDef() = default;
  virtual ~TDVEMetaObjectDef() = default;
  TDVEMetaObjectDef(const TDVEMetaObjectDef&) = delete;
  TDVEMetaObjectDef& operator=(const TDVEMetaObjectDef&) = delete;

  // Copies what this class holds of source (name, checksum and object id at
  // least); a source of another class gives only what both have.
  virtual void Assign(const TDVEMetaObjectDef& source);
  // The base part: Name as text (10166), ObjectID int32 (10169).
  virtual void LoadFromStream(TDVEStream& stream);
  // The base part: Name (10164), ObjectID (10168).
  virtual void SaveToStream(TDVEStream& stream) const;

  const std::u16string& Name() const { return FName; }
  // Also sets NameCRC, the case-insensitive name checksum by which every
  // look-up by name compares.
  void SetName(std::u16string_view name);
  uint32_t NameCRC() const { return FNameCRC; }

  // The object's id within its table or database, given by the storage layer.
  int32_t ObjectID = -1;

 private:
  std::u16string FName;
  uint32_t FNameCRC = 0;
};

// A sequence: the source of auto-increment values and of object ids.
class TDVESequenceDef : public TDVEMetaObjectDef {
 public:
  TDVESequenceDef() = default;

  void Assign(const TDVEMetaObjectDef& source) override;
  // After the base part: DataType byte (10212), MinValue, MaxValue,
  // LastValue, Increment int64 (10213 to 10216), Cycled byte (10217).
  void LoadFromStream(TDVEStream& stream) override;
  // Codes 10206, 10207 to 10210, 10211.
  void SaveToStream(TDVEStream& stream) const override;

  // LastValue += Increment (an overflow raises); past MaxValue a cycled
  // sequence restarts at MinValue, another raises 30009 "Sequence '%s'
  // overflow" and keeps the advanced LastValue.
  virtual int64_t GetNextVal();

  TDVEBaseFieldType DataType = bftUnsignedInt32;
  int64_t MinValue = 0;
  int64_t MaxValue = 4294967295;
  int64_t LastValue = 0;
  int64_t Increment = 1;
  bool Cycled = true;
};

// An ordered list that owns its definitions. Every look-up scans from the
// first item; by name it compares the case-insensitive checksum, then the
// upper-cased text, so that two names sharing a checksum stay two names.
class TDVEMetaObjectDefs {
 public:
  TDVEMetaObjectDefs() = default;
  virtual ~TDVEMetaObjectDefs();
  TDVEMetaObjectDefs(const TDVEMetaObjectDefs&) = delete;
  TDVEMetaObjectDefs& operator=(const TDVEMetaObjectDefs&) = delete;

  // ---- The overridable operations, in their slot order ----
  virtual int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  // Appends a new empty item of the list's class and returns it (owned by
  // the list). The base raises 30339 "The method '%s' not overrided in
  // class '%s'".
  virtual TDVEMetaObjectDef* InternalAddCreated();
  // Clears the list and reads the item count into LoadedItemCount (10159).
  virtual void LoadFromStream(TDVEStream& stream);
  // Writes the item count (10158).
  virtual void SaveToStream(TDVEStream& stream);
  // Clears, then for each source item: a name checksum already in the list
  // raises 10424 "Duplicate field name %s"; otherwise InternalAddCreated and
  // Assign.
  virtual void Assign(const TDVEMetaObjectDefs& source);
  // Takes def over; returns its position. A definition of a class the list
  // does not hold raises platform::EInvalidCast.
  virtual int32_t Add(std::unique_ptr<TDVEMetaObjectDef> def);
  // Destroys the item and removes it.
  virtual void Delete(int32_t index);
  virtual void Insert(int32_t index, std::unique_ptr<TDVEMetaObjectDef> def);
  virtual void Move(int32_t curIndex, int32_t newIndex);
  // Deletes items from the front until the list is empty.
  virtual void Clear();

  // The class name messages show.
  virtual const char16_t* ClassName() const { return u"TDVEMetaObjectDefs"; }

  int32_t Count() const { return GetCount(); }
  // Positions outside the list raise platform::ERangeError.
  TDVEMetaObjectDef* GetDef(int32_t index) const;
  // Destroys the item at index and stores def there.
  void SetDef(int32_t index, std::unique_ptr<TDVEMetaObjectDef> def);
  int32_t GetDefNumberByName(std::u16string_view name) const;
  // The same for a name whose checksum (DVECalcWideStringCRC, case-
  // insensitive) is known.
  int32_t DefNumberByNameCRC(uint32_t nameCRC, std::u16string_view name) const;
  TDVEMetaObjectDef* GetDefByName(std::u16string_view name) const;
  int32_t GetDefNumberByCRC(uint32_t nameCRC) const;
  int32_t GetDefNumberByObjectId(int32_t objectID) const;
  TDVEMetaObjectDef* GetDefByObjectId(int32_t objectID) const;

  // The count read by the base LoadFromStream.
  int32_t LoadedItemCount = 0;

 protected:
  // Whether the list holds definitions of def's class.
  virtual bool AcceptsDef(const TDVEMetaObjectDef&) const { return true; }
  // Appends without the class check (for the lists' own creations).
  TDVEMetaObjectDef* AppendOwned(std::unique_ptr<TDVEMetaObjectDef> def);

 private:
  void CheckIndex(int32_t index) const;
  std::vector<std::unique_ptr<TDVEMetaObjectDef>> FItems;
};

// Typed access for a list whose items are all of class TDef.
template <class TDef>
class TDVETypedDefs : public TDVEMetaObjectDefs {
 public:
  TDef* GetDef(int32_t index) const { return static_cast<TDef*>(TDVEMetaObjectDefs::GetDef(index)); }
  TDef* GetDefByName(std::u16string_view name) const {
    return static_cast<TDef*>(TDVEMetaObjectDefs::GetDefByName(name));
  }
  TDef* GetDefByObjectId(int32_t objectID) const {
    return static_cast<TDef*>(TDVEMetaObjectDefs::GetDefByObjectId(objectID));
  }

 protected:
  bool AcceptsDef(const TDVEMetaObjectDef& def) const override { return dynamic_cast<const TDef*>(&def) != nullptr; }
};

class TDVESequenceDefs : public TDVETypedDefs<TDVESequenceDef> {
 public:
  TDVEMetaObjectDef* InternalAddCreated() override;
  const char16_t* ClassName() const override { return u"TDVESequenceDefs"; }
  // The list's own stream form is its count alone (the sequence block of a
  // table writes the definitions itself).
  TDVESequenceDef* AddCreated() { return static_cast<TDVESequenceDef*>(InternalAddCreated()); }
  TDVESequenceDef* GetSequenceDefByName(std::u16string_view name) const { return GetDefByName(name); }
};

}  // namespace dve
