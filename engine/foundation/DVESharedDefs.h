// A cursor's definitions list that may be the table's own read-only list,
// shared by every cursor opened on the same definitions, or a list of its
// own. Readers see it const; a writer asks for Mutable(), which copies a
// shared list first, so that no change of one cursor reaches the table or
// another cursor.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace dve {

template <class TDefs>
class TDVESharedDefs {
 public:
  TDVESharedDefs() = default;
  TDVESharedDefs(std::unique_ptr<TDefs> own) : FDefs(std::move(own)) {}  // NOLINT: takes a list over
  TDVESharedDefs& operator=(std::unique_ptr<TDefs> own) {
    FDefs = std::move(own);
    FShared = false;
    return *this;
  }

  // Reads the list others read too; it is never changed through this holder.
  void Share(std::shared_ptr<const TDefs> defs) {
    FDefs = std::const_pointer_cast<TDefs>(std::move(defs));
    FShared = FDefs != nullptr;
  }
  bool Shared() const { return FShared; }
  // The list for another holder to share: this one reads it as shared too.
  std::shared_ptr<const TDefs> ShareOut() {
    FShared = FDefs != nullptr;
    return FDefs;
  }

  const TDefs* get() const { return FDefs.get(); }
  const TDefs* operator->() const { return FDefs.get(); }
  const TDefs& operator*() const { return *FDefs; }
  explicit operator bool() const { return FDefs != nullptr; }
  bool operator==(std::nullptr_t) const { return FDefs == nullptr; }
  void reset() {
    FDefs.reset();
    FShared = false;
  }

  // The list to change: a shared one is copied first (DVECopyDefs).
  TDefs& Mutable() {
    if (FShared) {
      FDefs = DVECopyDefs(*FDefs);
      FShared = false;
    }
    return *FDefs;
  }

 private:
  std::shared_ptr<TDefs> FDefs;
  bool FShared = false;
};

}  // namespace dve
