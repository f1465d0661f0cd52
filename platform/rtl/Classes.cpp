#include "platform/rtl/Classes.h"

#include <unicode/coll.h>

#include <algorithm>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Streams.h"

namespace platform {
namespace {

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperCaseWideChar(a[i]) != UpperCaseWideChar(b[i])) return false;
  }
  return true;
}

bool IsValidIdent(std::u16string_view name) {
  if (name.empty()) return false;
  auto letter = [](char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c >= 0xC0;
  };
  if (!letter(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(), [&](char16_t c) { return letter(c) || (c >= u'0' && c <= u'9'); });
}

void EraseOne(std::vector<TComponent*>& list, const TComponent* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

void AddOnce(std::vector<TComponent*>& list, TComponent* item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// One collator per thread and strength: ICU collators are cheap to use but
// not to make, and sharing one across threads is not promised safe.
int Collate(std::u16string_view a, std::u16string_view b, bool caseSensitive) {
  thread_local std::unique_ptr<icu::Collator> collators[2];
  auto& collator = collators[caseSensitive ? 1 : 0];
  if (!collator) {
    UErrorCode status = U_ZERO_ERROR;
    collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
      collator.reset();
    } else {
      collator->setStrength(caseSensitive ? icu::Collator::TERTIARY : icu::Collator::SECONDARY);
    }
  }
  if (collator) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r =
        collator->compare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), status);
    if (U_SUCCESS(status)) return r;
  }
  const std::u16string x = caseSensitive ? std::u16string(a) : UpperCaseWide(a);
  const std::u16string y = caseSensitive ? std::u16string(b) : UpperCaseWide(b);
  return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
}

constexpr int64_t kMaxTextFileSize = int64_t{256} * 1024 * 1024;

}  // namespace

void TPersistent::Assign(const TPersistent* source) {
  const std::string from = source != nullptr ? source->ClassName() : "nil";
  throw EConvertError("Cannot assign a " + from + " to a " + ClassName());
}

// ---- TComponent ----------------------------------------------------------

TComponent::TComponent(TComponent* owner) {
  if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Handlers run inside a destructor here: an exception cannot leave it.
  try {
    while (!FFreeNotifies.empty()) {
      TComponent* other = FFreeNotifies.back();
      FFreeNotifies.pop_back();
      EraseOne(other->FFreeNotifies, this);
      other->Notification(this, opRemove);
    }
  } catch (...) {
    // A destructor must not throw.
  }
  DestroyComponents();
  if (LOwner != nullptr) {
    try {
      LOwner->RemoveComponent(this);
    } catch (...) {
      LOwner->Remove(this);  // a handler raised: leave the list anyway
    }
  }
}

void TComponent::SetName(const std::u16string& newName) {
  if (newName == FName) return;
  if (!newName.empty() && !IsValidIdent(newName)) {
    throw EComponentError(u"'" + newName + u"' is not a valid component name");
  }
  if (LOwner != nullptr && !SameName(FName, newName)) LOwner->ValidateRename(this, newName);
  ChangeName(newName);
}

void TComponent::ValidateRename(const TComponent* component, std::u16string_view newName) const {
  const TComponent* found = FindComponent(newName);
  if (found != nullptr && found != component) {
    throw EComponentError(u"A component named " + std::u16string(newName) + u" already exists");
  }
}

TComponent* TComponent::Components(int32_t index) const {
  if (index < 0 || index >= ComponentCount()) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return FComponents[static_cast<size_t>(index)].get();
}

int32_t TComponent::ComponentIndex() const {
  if (LOwner == nullptr) return -1;
  for (size_t i = 0; i < LOwner->FComponents.size(); ++i) {
    if (LOwner->FComponents[i].get() == this) return static_cast<int32_t>(i);
  }
  return -1;
}

TComponent* TComponent::FindComponent(std::u16string_view name) const {
  if (name.empty()) return nullptr;
  for (const auto& c : FComponents) {
    if (SameName(c->FName, name)) return c.get();
  }
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  if (component == nullptr || component->LOwner == this) return;
  if (!component->FName.empty()) ValidateRename(component, component->FName);
  if (component->LOwner != nullptr) component->LOwner->RemoveComponent(component);
  Insert(component);
  if (HasState(csDesigning)) component->SetDesigning(true);
  if (HasState(csLoading)) component->FState |= csLoading;
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (component == nullptr || component->LOwner != this) return;
  Notification(component, opRemove);
  Remove(component);
}

void TComponent::Insert(TComponent* component) {
  FComponents.emplace_back(component);
  component->LOwner = this;
}

void TComponent::Remove(TComponent* component) {
  for (auto it = FComponents.begin(); it != FComponents.end(); ++it) {
    if (it->get() == component) {
      (void)it->release();  // the caller keeps the component
      FComponents.erase(it);
      break;
    }
  }
  component->LOwner = nullptr;
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    std::unique_ptr<TComponent> last = std::move(FComponents.back());
    FComponents.pop_back();
    last->LOwner = nullptr;
    last.reset();
  }
}

void TComponent::FreeNotification(TComponent* component) {
  if (component == nullptr || component == this) return;
  // Components of one owner already hear of each other through the owner.
  if (LOwner == nullptr || component->LOwner != LOwner) {
    AddOnce(FFreeNotifies, component);
    AddOnce(component->FFreeNotifies, this);
  }
  FState |= csFreeNotification;
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (component == nullptr) return;
  EraseOne(FFreeNotifies, component);
  EraseOne(component->FFreeNotifies, this);
}

void TComponent::NotifyAll(TComponent* component, TOperation operation) {
  // A handler may free components of this list: the index is checked anew.
  for (size_t i = 0; i < FComponents.size(); ++i) FComponents[i]->Notification(component, operation);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component != nullptr) RemoveFreeNotification(component);
  NotifyAll(component, operation);
}

void TComponent::Loaded() {
  FState &= static_cast<TComponentState>(~csLoading);
}

void TComponent::BeginLoading() {
  FState |= csLoading;
  for (const auto& c : FComponents) c->BeginLoading();
}

void TComponent::CollectLoading(std::vector<TComponent*>& out) {
  if (HasState(csLoading)) out.push_back(this);
  for (const auto& c : FComponents) c->CollectLoading(out);
}

void TComponent::EndLoading() {
  std::vector<TComponent*> loading;
  CollectLoading(loading);
  for (TComponent* c : loading) c->Loaded();
}

void TComponent::SetDesigning(bool value) {
  if (value) {
    FState |= csDesigning;
  } else {
    FState &= static_cast<TComponentState>(~csDesigning);
  }
  for (const auto& c : FComponents) c->SetDesigning(value);
}

void TComponent::Destroying() {
  if (HasState(csDestroying)) return;
  FState |= csDestroying;
  for (const auto& c : FComponents) c->Destroying();
}

TDataModule::~TDataModule() {
  Destroying();
  // A handler that raises cannot stop the module from going.
  try {
    if (OnDestroy) OnDestroy(this);
  } catch (...) {
    // A destructor must not throw.
  }
  DestroyComponents();
}

void TDataModule::DoCreate() {
  if (HasState(csLoading)) EndLoading();
  if (OnCreate) OnCreate(this);
}

// ---- TStrings ------------------------------------------------------------

void TStrings::IndexError(int32_t index) {
  throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

void TStrings::Put(int32_t index, const std::u16string& s) {
  TStringsUpdate update(*this);
  Delete(index);
  Insert(index, s);
}

int32_t TStrings::Add(const std::u16string& s) {
  const int32_t index = Count();
  Insert(index, s);
  return index;
}

int32_t TStrings::IndexOf(std::u16string_view s) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (Collate(Get(i), s, false) == 0) return i;
  }
  return -1;
}

void TStrings::AddStrings(const TStrings& strings) {
  TStringsUpdate update(*this);
  for (int32_t i = 0; i < strings.Count(); ++i) Add(strings.Get(i));
}

void TStrings::Assign(const TPersistent* source) {
  if (source == this) return;
  if (auto* strings = dynamic_cast<const TStrings*>(source)) {
    TStringsUpdate update(*this);
    Clear();
    AddStrings(*strings);
    return;
  }
  TPersistent::Assign(source);
}

std::u16string TStrings::Text() const {
  std::u16string text;
  for (int32_t i = 0; i < Count(); ++i) {
    text += Get(i);
    text += u"\r\n";
  }
  return text;
}

void TStrings::SetText(std::u16string_view text) {
  TStringsUpdate update(*this);
  Clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t stop = start;
    while (stop < text.size() && text[stop] != u'\r' && text[stop] != u'\n') ++stop;
    Add(std::u16string(text.substr(start, stop - start)));
    if (stop < text.size() && text[stop] == u'\r') {
      ++stop;
      if (stop < text.size() && text[stop] == u'\n') ++stop;
    } else if (stop < text.size()) {
      ++stop;  // LF
    }
    start = stop;
  }
}

void TStrings::BeginUpdate() {
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  if (FUpdateCount == 0) return;
  --FUpdateCount;
  if (FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::LoadFromStream(TStream& stream) {
  const int64_t size = stream.Size() - stream.Position();
  if (size > kMaxTextFileSize) throw EStreamError(u"Text file too large to load");
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(size, 0)));
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  std::u16string text;
  const size_t n = bytes.size();
  if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    text = LoadUtf16LE(bytes.data() + 2, (n - 2) / 2);
    if ((n - 2) % 2 != 0) text += u'\uFFFD';
  } else if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    for (size_t i = 2; i + 1 < n; i += 2) text += static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1]);
    if ((n - 2) % 2 != 0) text += u'\uFFFD';
  } else if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    text = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()) + 3, n - 3));
  } else {
    text = AnsiToWide(std::string_view(reinterpret_cast<const char*>(bytes.data()), n));
  }
  SetText(text);
}

void TStrings::LoadFromFile(const std::string& utf8Path) {
  TFileStream file(utf8Path, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TStrings::LoadFromFile(std::u16string_view path) {
  LoadFromFile(Utf16ToUtf8(path));
}

void TStrings::SaveToFile(std::u16string_view path, bool ansi) const {
  SaveToFile(Utf16ToUtf8(path), ansi);
}

void TStrings::SaveToStream(TStream& stream, bool ansi) const {
  const std::u16string text = Text();
  if (ansi) {
    const std::string bytes = WideToAnsi(text);
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    return;
  }
  std::vector<uint8_t> bytes(2 + 2 * text.size());
  bytes[0] = 0xFF;
  bytes[1] = 0xFE;
  StoreUtf16LE(text, bytes.data() + 2);
  stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void TStrings::SaveToFile(const std::string& utf8Path, bool ansi) const {
  TFileStream file(utf8Path, fmCreate);
  SaveToStream(file, ansi);
}

TStringsUpdate::~TStringsUpdate() {
  // An OnChange handler that raises here would end the program.
  try {
    LStrings.EndUpdate();
  } catch (...) {
    // A destructor must not throw.
  }
}

// ---- TStringList ---------------------------------------------------------

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::SetUpdateState(bool updating) {
  if (updating) {
    Changing();
  } else {
    Changed();
  }
}

int TStringList::CompareStrings(std::u16string_view a, std::u16string_view b) const {
  return Collate(a, b, FCaseSensitive);
}

std::u16string TStringList::Get(int32_t index) const {
  if (index < 0 || index >= Count()) IndexError(index);
  return FLines[static_cast<size_t>(index)];
}

void TStringList::Put(int32_t index, const std::u16string& s) {
  if (FSorted) throw EStringListError(u"Operation not allowed on sorted list");
  if (index < 0 || index >= Count()) IndexError(index);
  Changing();
  FLines[static_cast<size_t>(index)] = s;
  Changed();
}

void TStringList::Insert(int32_t index, const std::u16string& s) {
  if (FSorted) throw EStringListError(u"Operation not allowed on sorted list");
  if (index < 0 || index > Count()) IndexError(index);
  Changing();
  FLines.insert(FLines.begin() + index, s);
  Changed();
}

int32_t TStringList::Add(const std::u16string& s) {
  int32_t index = Count();
  if (FSorted) {
    if (Find(s, index)) {
      if (FDuplicates == dupIgnore) return index;
      if (FDuplicates == dupError) throw EStringListError(u"String list does not allow duplicates");
    }
  }
  Changing();
  FLines.insert(FLines.begin() + index, s);
  Changed();
  return index;
}

void TStringList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) IndexError(index);
  Changing();
  FLines.erase(FLines.begin() + index);
  Changed();
}

void TStringList::Clear() {
  if (FLines.empty()) return;
  Changing();
  FLines.clear();
  Changed();
}

int32_t TStringList::IndexOf(std::u16string_view s) const {
  if (FSorted) {
    int32_t index = 0;
    return Find(s, index) ? index : -1;
  }
  for (size_t i = 0; i < FLines.size(); ++i) {
    if (CompareStrings(FLines[i], s) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

bool TStringList::Find(std::u16string_view s, int32_t& index) const {
  int32_t lo = 0;
  int32_t hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int c = CompareStrings(FLines[static_cast<size_t>(mid)], s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        if (FDuplicates != dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

void TStringList::Sort() {
  Changing();
  std::stable_sort(FLines.begin(), FLines.end(),
                   [this](const std::u16string& a, const std::u16string& b) { return CompareStrings(a, b) < 0; });
  Changed();
}

void TStringList::SetSorted(bool value) {
  if (value == FSorted) return;
  if (value) Sort();
  FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == FCaseSensitive) return;
  FCaseSensitive = value;
  if (FSorted) Sort();
}

// ---- TBits -----------------------------------------------------------------

void TBits::SetSize(int32_t size) {
  if (size < 0) throw EBitsError(u"Bits index out of range");
  FBits.resize(static_cast<size_t>(size), false);
}

bool TBits::Bits(int32_t index) const {
  if (index < 0 || index >= Size()) throw EBitsError(u"Bits index out of range");
  return FBits[static_cast<size_t>(index)];
}

void TBits::SetBits(int32_t index, bool value) {
  if (index < 0 || index == INT32_MAX) throw EBitsError(u"Bits index out of range");
  if (index >= Size()) SetSize(index + 1);
  FBits[static_cast<size_t>(index)] = value;
}

int32_t TBits::OpenBit() const {
  for (size_t i = 0; i < FBits.size(); ++i) {
    if (!FBits[i]) return static_cast<int32_t>(i);
  }
  return Size();
}

}  // namespace platform
