#include "engine/foundation/DVEWideStringList.h"

#include <cstdio>
#include <cstring>

#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVECollation.h"
#include "engine/foundation/DVEEncryptionInUse.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVETypesArrays.h"
#include "engine/foundation/DVETypesText.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

TDVEWideStringList::TDVEWideStringList(int32_t size, int32_t defaultAllocBy, int32_t maximumAllocBy)
    : FAllocBy(defaultAllocBy),
      FdeAllocBy(defaultAllocBy),
      FMaxAllocBy(maximumAllocBy),
      FThreadSync(std::make_unique<TDVEReadWriteThreadSyncByCriticalSections>(false, this)) {
  SetSize(size);
}

TDVEWideStringList::~TDVEWideStringList() {
  FOnChange = nullptr;
  DVECleanUpInDestructor([&] { SetSize(0); });
}

void TDVEWideStringList::Changed() {
  if (FOnChange) FOnChange(this);
}

template <class F>
decltype(auto) TDVEWideStringList::Locked(bool exclusive, bool notify, F&& f) {
  FThreadSync->Lock(exclusive);
  platform::TOnFailure onFailure([&] {
    FThreadSync->Unlock();
    if (notify) Changed();
  });
  if constexpr (std::is_void_v<decltype(f())>) {
    f();
    FThreadSync->Unlock();
    if (notify) Changed();
  } else {
    auto result = f();
    FThreadSync->Unlock();
    if (notify) Changed();
    return result;
  }
}

// ---- Unlocked operations -------------------------------------------------

void TDVEWideStringList::SetSize(int32_t newSize) {
  const int32_t alloc = DVEGrowthRule(newSize, FItemCount, FAllocItemCount, FAllocBy, FdeAllocBy, FMaxAllocBy);
  if (alloc < FAllocItemCount) {
    // The storage is cut: the lines that go are wiped first.
    for (int32_t i = newSize; i < FItemCount; ++i) DVEWipeWideString(FItems[static_cast<size_t>(i)], true);
    FItems.resize(static_cast<size_t>(alloc));
    FItems.shrink_to_fit();
    FAllocItemCount = alloc;
  } else if (alloc > FAllocItemCount || newSize == 0) {
    FItems.resize(static_cast<size_t>(alloc));
    FAllocItemCount = alloc;
  }
  FItemCount = newSize;
}

std::u16string TDVEWideStringList::InternalGetStrings(int32_t index) const {
  if (index < 0 || index >= FItemCount) return {};
  return FItems[static_cast<size_t>(index)];
}

void TDVEWideStringList::InternalSetStrings(int32_t index, std::u16string_view value) {
  if (index < 0 || index >= FItemCount) return;
  std::u16string& line = FItems[static_cast<size_t>(index)];
  DVEWipeWideString(line, true);
  line.assign(value);
  if (!FUnicode) FUnicode = DVEIsUnicodeText(value);
}

std::u16string TDVEWideStringList::InternalGetText() const {
  std::u16string text;
  for (int32_t i = 0; i < FItemCount; ++i) {
    text += FItems[static_cast<size_t>(i)];
    text += u"\r\n";
  }
  return text;
}

int32_t TDVEWideStringList::InternalAdd(std::u16string_view value) {
  SetSize(FItemCount + 1);
  FItems[static_cast<size_t>(FItemCount - 1)].assign(value);
  return FItemCount - 1;
}

void TDVEWideStringList::InternalSetText(std::u16string_view value) {
  SetSize(0);
  if (value.empty()) return;
  size_t pos = 0;
  while (pos < value.size()) {
    size_t end = pos;
    while (end < value.size() && value[end] != 0 && value[end] != 10 && value[end] != 13) ++end;
    std::u16string line(value.substr(pos, end - pos));
    InternalAdd(line);
    DVEWipeWideString(line, true);
    pos = end;
    if (pos < value.size() && value[pos] == 13) ++pos;
    if (pos < value.size() && value[pos] == 10) ++pos;
    if (pos < value.size() && value[pos] == 0) ++pos;
  }
  FUnicode = DVEIsUnicodeText(value);
}

int32_t TDVEWideStringList::InternalIndexOf(std::u16string_view value) const {
  for (int32_t i = 0; i < FItemCount; ++i) {
    if (FItems[static_cast<size_t>(i)] == value) return i;
  }
  return -1;
}

void TDVEWideStringList::InternalDelete(int32_t index) {
  if (index < 0 || index >= FItemCount) return;
  const bool wasUnicode = FUnicode && DVEIsUnicodeText(FItems[static_cast<size_t>(index)]);
  DVEWipeWideString(FItems[static_cast<size_t>(index)], true);
  if (index == FItemCount - 1) {
    SetSize(FItemCount - 1);
  } else {
    for (int32_t i = index; i < FItemCount - 1; ++i) {
      FItems[static_cast<size_t>(i)] = std::move(FItems[static_cast<size_t>(i) + 1]);
    }
    --FItemCount;
    FItems[static_cast<size_t>(FItemCount)].clear();
  }
  if (wasUnicode) FUnicode = DVEIsUnicodeText(InternalGetText());
}

void TDVEWideStringList::ExportToTstrings(platform::TStrings* destination) const {
  if (destination == nullptr) throw EDVEException(12110, u"Nil pointer occured");
  for (int32_t i = 0; i < FItemCount; ++i) destination->Add(FItems[static_cast<size_t>(i)]);
}

void TDVEWideStringList::QuickSort(int32_t lo, int32_t hi) {
  DVEQuickSortPositions(
      lo, hi,
      [this](int32_t a, int32_t b) {
        return DVECompareWideText(FItems[static_cast<size_t>(a)], FItems[static_cast<size_t>(b)], true);
      },
      [this](int32_t a, int32_t b) { std::swap(FItems[static_cast<size_t>(a)], FItems[static_cast<size_t>(b)]); },
      [this](int32_t i, int32_t j, int32_t min, int32_t max) {
        throw EDVEException(12130,
                            u"Sorting error in TDVEWideStringList: i = %d, j = %d, min = %d, max = %d, ItemCount = %d",
                            {i, j, min, max, FItemCount});
      });
}

// ---- Locked operations ---------------------------------------------------

std::u16string TDVEWideStringList::GetStrings(int32_t index) {
  return Locked(false, false, [&] { return InternalGetStrings(index); });
}

void TDVEWideStringList::SetStrings(int32_t index, std::u16string_view value) {
  Locked(true, true, [&] { InternalSetStrings(index, value); });
}

std::u16string TDVEWideStringList::GetText() {
  return Locked(false, false, [&] { return InternalGetText(); });
}

void TDVEWideStringList::SetText(std::u16string_view value) {
  Locked(true, true, [&] { InternalSetText(value); });
}

int32_t TDVEWideStringList::Add(std::u16string_view value, bool bAddIfNotExists) {
  return Locked(true, true, [&] {
    int32_t result = -1;
    if (!bAddIfNotExists || InternalIndexOf(value) < 0) result = InternalAdd(value);
    if (!FUnicode) FUnicode = DVEIsUnicodeText(value);
    return result;
  });
}

void TDVEWideStringList::Delete(int32_t index) {
  Locked(true, true, [&] { InternalDelete(index); });
}

void TDVEWideStringList::Remove(std::u16string_view value) {
  Locked(true, false, [&] { InternalDelete(InternalIndexOf(value)); });
}

int32_t TDVEWideStringList::IndexOf(std::u16string_view value) {
  return Locked(false, false, [&] { return InternalIndexOf(value); });
}

void TDVEWideStringList::Clear() {
  Locked(true, true, [&] { SetSize(0); });
}

void TDVEWideStringList::Assign(const platform::TPersistent* source) {
  if (source == this) return;
  Locked(true, true, [&] {
    if (source == nullptr) throw EDVEException(11947, u"Nil pointer occured");
    if (auto* list = dynamic_cast<const TDVEWideStringList*>(source)) {
      auto& from = const_cast<TDVEWideStringList&>(*list);
      SetSize(0);
      const int32_t count = from.Locked(false, false, [&] { return from.FItemCount; });
      SetSize(count);
      for (int32_t i = 0; i < count; ++i) FItems[static_cast<size_t>(i)] = from.GetStrings(i);
    } else if (auto* strings = dynamic_cast<const platform::TStrings*>(source)) {
      SetSize(0);
      SetSize(strings->Count());
      for (int32_t i = 0; i < FItemCount; ++i) FItems[static_cast<size_t>(i)] = strings->Get(i);
    } else {
      char address[17];
      std::snprintf(address, sizeof address, "%08X",
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(source) & 0xFFFFFFFFu));
      throw EDVEException(11946, u"Error - invalid source object. Source = %s, Source.ClassName = %s",
                          {address, source->ClassName()});
    }
    FUnicode = DVEIsUnicodeText(InternalGetText());
  });
}

void TDVEWideStringList::LoadFromStream(platform::TStream& stream) {
  Locked(true, true, [&] {
    const int64_t left = stream.Size() - stream.Position();
    if (left > INT32_MAX) throw platform::EOutOfMemory(u"Out of memory");
    const auto size = static_cast<int32_t>(left);
    TDVEMemoryBlock block(size);  // 0 bytes: the memory manager's 30286
    platform::TScopeExit wipe([&b = block, n = size] {
      if (DVEIsEncryptionInUse() && b) std::memset(b.data(), 0, static_cast<size_t>(n));
    });
    DVEReadBufferFromStream(block.data(), size, stream, 11949);
    const uint8_t* p = block.data();
    std::u16string text;
    if (size >= 2 && size % 2 == 0 && p[0] == 0xFF && p[1] == 0xFE) {
      text = platform::LoadUtf16LE(p + 2, static_cast<size_t>(size / 2 - 1));
    } else {
      std::string ansi(reinterpret_cast<const char*>(p), static_cast<size_t>(size));
      text = platform::AnsiToWide(ansi);
      DVEWipeAnsiString(ansi, true);
    }
    InternalSetText(text);
    DVEWipeWideString(text, true);
  });
}

void TDVEWideStringList::SaveToStream(platform::TStream& stream) {
  Locked(true, false, [&] {
    std::u16string text = InternalGetText();
    if (FUnicode) {
      const uint8_t bom[2] = {0xFF, 0xFE};
      DVEWriteBufferToStream(bom, 2, stream, 11950);
      if (!text.empty()) {
        const size_t units = text.size() - 2;
        std::vector<uint8_t> bytes(units * 2);
        platform::StoreUtf16LE(std::u16string_view(text).substr(0, units), bytes.data());
        DVEWriteBufferToStream(bytes.data(), static_cast<int32_t>(bytes.size()), stream, 11951);
        if (DVEIsEncryptionInUse()) std::memset(bytes.data(), 0, bytes.size());
      }
    } else {
      std::string ansi = platform::WideToAnsi(text);
      if (!ansi.empty()) DVEWriteBufferToStream(ansi.data(), static_cast<int32_t>(ansi.size()), stream, 11953);
      DVEWipeAnsiString(ansi, true);
    }
    DVEWipeWideString(text, true);
  });
}

void TDVEWideStringList::LoadFromFile(const std::u16string& fileName) {
  TDVEFileStream file(fileName, platform::fmOpenRead | platform::fmShareDenyWrite);
  LoadFromStream(file);
}

void TDVEWideStringList::LoadFromFile(const std::string& ansiFileName) {
  TDVEFileStream file(ansiFileName, platform::fmOpenRead | platform::fmShareDenyWrite);
  LoadFromStream(file);
}

void TDVEWideStringList::SaveToFile(const std::u16string& fileName) {
  TDVEFileStream file(fileName, platform::fmCreate);
  SaveToStream(file);
}

void TDVEWideStringList::SaveToFile(const std::string& ansiFileName) {
  TDVEFileStream file(ansiFileName, platform::fmCreate);
  SaveToStream(file);
}

void TDVEWideStringList::Sort() {
  Locked(true, false, [&] {
    if (FItemCount >= 2) QuickSort(0, FItemCount - 1);
  });
}

// ---- Names lists -----------------------------------------------------------

void DVESplitNamesList(std::u16string_view text, TDVEWideStringList& list) {
  size_t start = 0;
  bool separated = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u';' && text[i] != u',') continue;
    separated = true;
    if (i > start) list.Add(platform::Trim(text.substr(start, i - start)), false);
    start = i + 1;
  }
  if (!separated) {
    if (!text.empty()) list.Add(text, false);
    return;
  }
  if (start < text.size()) list.Add(platform::Trim(text.substr(start)), false);
}

}  // namespace dve
