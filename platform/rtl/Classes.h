// The run-time library's class base: the object and persistent-object roots,
// the component with its ownership, names and notifications, the list of
// UTF-16 text lines, the thread-safe list, the bit set and the event types.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Exceptions.h"

namespace platform {

class TStream;

class TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual const char* ClassName() const { return "TObject"; }
};

class TPersistent : public TObject {
 public:
  // Raises EConvertError "Cannot assign a %s to a %s" unless overridden.
  virtual void Assign(const TPersistent* source);
  const char* ClassName() const override { return "TPersistent"; }
};

// Events are plain function slots; an empty slot is an unassigned handler.
using TNotifyEvent = std::function<void(TObject* sender)>;

DOVRA_DECLARE_EXCEPTION(EListError, Exception)
DOVRA_DECLARE_EXCEPTION(EStringListError, Exception)
DOVRA_DECLARE_EXCEPTION(EComponentError, Exception)
DOVRA_DECLARE_EXCEPTION(EBitsError, Exception)

// ---- Components ------------------------------------------------------------

enum TOperation : uint8_t { opInsert, opRemove };

enum TComponentStateFlag : uint16_t {
  csLoading = 0x0001,
  csReading = 0x0002,
  csWriting = 0x0004,
  csDestroying = 0x0008,
  csDesigning = 0x0010,
  csFreeNotification = 0x0040,
  csInline = 0x0200,
};
using TComponentState = uint16_t;

// A named object that may own other components. An owned component must be
// made with new: its owner frees it (last made, first freed); freeing it
// earlier takes it out of its owner's list. The owner and every component
// that asked through FreeNotification hear of a component's removal through
// Notification. Names are unique per owner, compared without regard to case.
class TComponent : public TPersistent {
 public:
  // A component made with an owner is inserted into its list; an owner that
  // is loading or designing passes that state on. The owner's components
  // hear of the insertion while only this base part exists: a component
  // that must be seen whole is made without owner and given to one with
  // InsertComponent.
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  const char* ClassName() const override { return "TComponent"; }

  const std::u16string& Name() const { return FName; }
  // Renames at run time; "A component named %s already exists" when another
  // component of the same owner has the name.
  virtual void SetName(const std::u16string& newName);
  TComponent* Owner() const { return LOwner; }
  int64_t Tag() const { return FTag; }
  void SetTag(int64_t tag) { FTag = tag; }

  int32_t ComponentCount() const { return static_cast<int32_t>(FComponents.size()); }
  // The owned components in the order they were made or inserted.
  TComponent* Components(int32_t index) const;
  // The position in the owner's list, -1 without owner.
  int32_t ComponentIndex() const;
  // The owned component of that name, compared without regard to case;
  // nullptr for none or an empty name.
  TComponent* FindComponent(std::u16string_view name) const;

  // Moves a component into or out of this component's list.
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  // Frees every owned component, last first. A derived destructor calls it
  // first when its owned components still need the derived part.
  void DestroyComponents();

  // Asks for Notification(component, opRemove) when that component goes.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  TComponentState ComponentState() const { return FState; }
  bool HasState(TComponentStateFlag flag) const { return (FState & flag) != 0; }

  // Loading: a form or data module built in code is "being read" from its
  // first line to BeginLoading's matching EndLoading, which then calls
  // Loaded on it and on its loading components in the order they were made.
  void BeginLoading();
  void EndLoading();
  // The design state, never set in the running program; passed on to owned
  // components.
  void SetDesigning(bool value);
  // Marks this and its owned components as being destroyed; a derived
  // destructor calls it first so that its handlers see the state.
  void Destroying();

 protected:
  // The component was inserted into or removed from the owner's list (heard
  // by the owner and all its components), or a component that was asked
  // for through FreeNotification goes away.
  virtual void Notification(TComponent* component, TOperation operation);
  // The end of loading; clears the loading state.
  virtual void Loaded();
  // Checks and stores a name without the owner's uniqueness check.
  void ChangeName(const std::u16string& newName) { FName = newName; }
  void SetComponentState(TComponentState state) { FState = state; }

 private:
  void Insert(TComponent* component);
  void Remove(TComponent* component);
  void ValidateRename(const TComponent* component, std::u16string_view newName) const;
  void CollectLoading(std::vector<TComponent*>& out);
  void NotifyAll(TComponent* component, TOperation operation);

  TComponent* LOwner = nullptr;  // not owned
  std::u16string FName;
  int64_t FTag = 0;
  TComponentState FState = 0;
  std::vector<std::unique_ptr<TComponent>> FComponents;
  std::vector<TComponent*> FFreeNotifies;  // not owned; kept in both directions
};

// A non-visual container of components (a data module of the program).
// Like a form it is being created (loading) from its first line until its
// maker calls DoCreate.
class TDataModule : public TComponent {
 public:
  explicit TDataModule(TComponent* owner) : TComponent(owner) { BeginLoading(); }
  ~TDataModule() override;
  const char* ClassName() const override { return "TDataModule"; }

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  // Ends the loading (Loaded on the module and its components in the order
  // they were made), then runs OnCreate; the module's maker calls it once
  // the module is built.
  void DoCreate();
};

// ---- Lists of text lines ---------------------------------------------------

// Lines of UTF-16 text. Text joins the lines, each ended by CR LF; setting
// it splits at CR LF, LF or CR.
class TStrings : public TPersistent {
 public:
  const char* ClassName() const override { return "TStrings"; }

  virtual int32_t Count() const = 0;
  // The line at index; EStringListError "List index out of bounds (%d)"
  // outside 0 .. Count - 1.
  virtual std::u16string Get(int32_t index) const = 0;
  virtual void Put(int32_t index, const std::u16string& s);
  virtual void Insert(int32_t index, const std::u16string& s) = 0;
  virtual int32_t Add(const std::u16string& s);
  virtual void Delete(int32_t index) = 0;
  virtual void Clear() = 0;
  // The first line equal to s (without regard to case in the base), or -1.
  virtual int32_t IndexOf(std::u16string_view s) const;

  std::u16string Strings(int32_t index) const { return Get(index); }
  void SetStrings(int32_t index, const std::u16string& s) { Put(index, s); }
  void AddStrings(const TStrings& strings);
  // Takes the lines of another string list; anything else as TPersistent.
  void Assign(const TPersistent* source) override;

  std::u16string Text() const;
  void SetText(std::u16string_view text);

  // Nested; only the outermost pair tells the list (SetUpdateState).
  void BeginUpdate();
  void EndUpdate();
  int32_t UpdateCount() const { return FUpdateCount; }

  // A byte-order mark picks UTF-16LE, UTF-16BE or UTF-8; without one the
  // bytes are Windows-1252. Bad bytes become U+FFFD; over 256 MiB raises
  // EStreamError.
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::string& utf8Path);
  void LoadFromFile(std::u16string_view path);
  // UTF-16LE with its mark, or Windows-1252 when ansi is set; lines end in
  // CR LF.
  void SaveToStream(TStream& stream, bool ansi = false) const;
  void SaveToFile(const std::string& utf8Path, bool ansi = false) const;
  void SaveToFile(std::u16string_view path, bool ansi = false) const;

 protected:
  virtual void SetUpdateState(bool /*updating*/) {}
  [[noreturn]] static void IndexError(int32_t index);

 private:
  int32_t FUpdateCount = 0;
};

// BeginUpdate for a scope.
class TStringsUpdate {
 public:
  explicit TStringsUpdate(TStrings& strings) : LStrings(strings) { LStrings.BeginUpdate(); }
  ~TStringsUpdate();
  TStringsUpdate(const TStringsUpdate&) = delete;
  TStringsUpdate& operator=(const TStringsUpdate&) = delete;

 private:
  TStrings& LStrings;
};

enum TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };

// The list of lines; sorted lists keep their order by the platform's
// locale-aware collation, without regard to case unless CaseSensitive.
class TStringList : public TStrings {
 public:
  const char* ClassName() const override { return "TStringList"; }

  int32_t Count() const override { return static_cast<int32_t>(FLines.size()); }
  std::u16string Get(int32_t index) const override;
  void Put(int32_t index, const std::u16string& s) override;
  // EStringListError "Operation not allowed on sorted list" when sorted.
  void Insert(int32_t index, const std::u16string& s) override;
  // In a sorted list at its place; a duplicate is then ignored (the index of
  // the line already there) or raises "String list does not allow
  // duplicates", as Duplicates says.
  int32_t Add(const std::u16string& s) override;
  void Delete(int32_t index) override;
  void Clear() override;
  int32_t IndexOf(std::u16string_view s) const override;

  // Binary search of a sorted list: true when found; index is the line's
  // position or where it would go.
  bool Find(std::u16string_view s, int32_t& index) const;
  void Sort();
  bool Sorted() const { return FSorted; }
  void SetSorted(bool value);
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates value) { FDuplicates = value; }
  const std::vector<std::u16string>& Lines() const { return FLines; }

  // Around every change, except inside BeginUpdate/EndUpdate, whose end
  // sends one OnChange.
  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;

 protected:
  void SetUpdateState(bool updating) override;
  int CompareStrings(std::u16string_view a, std::u16string_view b) const;

 private:
  void Changing();
  void Changed();

  std::vector<std::u16string> FLines;
  bool FSorted = false;
  bool FCaseSensitive = false;
  TDuplicates FDuplicates = dupIgnore;
};

// ---- The thread-safe list ----------------------------------------------

// A list of pointers (not owned) behind its own lock; a pointer is in it at
// most once. Lock() gives scoped access to the whole list.
template <typename T>
class TThreadList {
 public:
  class Locked {
   public:
    explicit Locked(TThreadList& list) : FGuard(list.FMutex), FItems(list.FItems) {}
    std::vector<T*>& Items() { return FItems; }
    std::vector<T*>* operator->() { return &FItems; }

   private:
    std::lock_guard<std::recursive_mutex> FGuard;
    std::vector<T*>& FItems;  // not owned
  };

  Locked Lock() { return Locked(*this); }
  void Add(T* item) {
    std::lock_guard<std::recursive_mutex> guard(FMutex);
    for (T* p : FItems) {
      if (p == item) return;
    }
    FItems.push_back(item);
  }
  void Remove(T* item) {
    std::lock_guard<std::recursive_mutex> guard(FMutex);
    for (auto it = FItems.begin(); it != FItems.end(); ++it) {
      if (*it == item) {
        FItems.erase(it);
        return;
      }
    }
  }
  void Clear() {
    std::lock_guard<std::recursive_mutex> guard(FMutex);
    FItems.clear();
  }
  int32_t Count() {
    std::lock_guard<std::recursive_mutex> guard(FMutex);
    return static_cast<int32_t>(FItems.size());
  }

 private:
  std::recursive_mutex FMutex;
  std::vector<T*> FItems;
};

// ---- The bit set -----------------------------------------------------------

// Bits that grow when one past the end is set; reading outside the size or a
// negative index raises EBitsError "Bits index out of range".
class TBits {
 public:
  int32_t Size() const { return static_cast<int32_t>(FBits.size()); }
  void SetSize(int32_t size);
  bool Bits(int32_t index) const;
  void SetBits(int32_t index, bool value);
  // The lowest clear bit, or Size when all are set.
  int32_t OpenBit() const;

 private:
  std::vector<bool> FBits;
};

}  // namespace platform
