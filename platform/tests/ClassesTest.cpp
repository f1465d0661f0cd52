#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ExceptionHandler.h"
#include "platform/rtl/Streams.h"

namespace {

using platform::TComponent;
using platform::TStringList;

// Records what it hears, as "name:insert" / "name:remove" and "name:loaded".
class TProbe : public TComponent {
 public:
  TProbe(TComponent* owner, std::u16string name, std::vector<std::string>* log = nullptr)
      : TComponent(owner), FLog(log) {
    SetName(name);
  }
  ~TProbe() override {
    Destroying();
    if (FLog) FLog->push_back(platform::Utf16ToUtf8(Name()) + ":freed");
  }
  using TComponent::Notification;

 protected:
  void Notification(TComponent* component, platform::TOperation operation) override {
    TComponent::Notification(component, operation);
    if (FLog && component != this) {
      FLog->push_back(platform::Utf16ToUtf8(Name()) + " hears " + platform::Utf16ToUtf8(component->Name()) +
                      (operation == platform::opInsert ? ":insert" : ":remove"));
    }
  }
  void Loaded() override {
    TComponent::Loaded();
    if (FLog) FLog->push_back(platform::Utf16ToUtf8(Name()) + ":loaded");
  }

 private:
  std::vector<std::string>* FLog;  // not owned
};

TEST(Component, OwnsInCreationOrderFindsBlindToCaseAndRenames) {
  TComponent form(nullptr);
  auto* a = new TProbe(&form, u"InetWb1");
  auto* b = new TProbe(&form, u"lb_title");
  auto* c = new TProbe(&form, u"");
  ASSERT_EQ(form.ComponentCount(), 3);
  EXPECT_EQ(form.Components(0), a);
  EXPECT_EQ(form.Components(2), c);
  EXPECT_EQ(b->ComponentIndex(), 1);
  EXPECT_EQ(form.FindComponent(u"INETWB1"), a);
  EXPECT_EQ(form.FindComponent(u""), nullptr) << "unnamed components are not found";

  a->SetName(u"InetWb2");
  EXPECT_EQ(form.FindComponent(u"InetWb1"), nullptr);
  EXPECT_EQ(form.FindComponent(u"inetwb2"), a);
  a->SetName(u"INETWB2");  // a change of case only is no clash with itself
  EXPECT_EQ(a->Name(), u"INETWB2");

  try {
    b->SetName(u"inetwb2");
    FAIL() << "a duplicate name was taken";
  } catch (const platform::EComponentError& e) {
    EXPECT_EQ(e.Message(), u"A component named inetwb2 already exists");
  }
  EXPECT_EQ(b->Name(), u"lb_title") << "a refused name leaves the old one";
  EXPECT_THROW(new TProbe(&form, u"lb_title"), platform::EComponentError);
  EXPECT_EQ(form.ComponentCount(), 3) << "a component that could not be named left its owner again";
  EXPECT_THROW(c->SetName(u"1st"), platform::EComponentError);

  TProbe loose(nullptr, u"lb_title");  // without owner any name goes
  delete b;                            // freed early: out of the owner's list
  EXPECT_EQ(form.ComponentCount(), 2);
  EXPECT_EQ(form.Components(1), c);
  EXPECT_THROW(form.Components(2), platform::EListError);
}

TEST(Component, OwnerAndFreeNotificationsReachTheRightComponents) {
  std::vector<std::string> log;
  {
    TComponent session(nullptr);
    TComponent module(nullptr);
    auto* s = new TProbe(&session, u"Session1", &log);
    auto* db = new TProbe(&module, u"Database1", &log);
    auto* sibling = new TProbe(nullptr, u"Table1", &log);
    module.InsertComponent(sibling);
    EXPECT_EQ(log, (std::vector<std::string>{"Database1 hears Table1:insert"}))
        << "the owner's other components hear of an insertion";
    EXPECT_EQ(sibling->Owner(), &module);
    log.clear();

    db->FreeNotification(s);
    EXPECT_TRUE(db->HasState(platform::csFreeNotification));
    delete s;  // freed early
    EXPECT_EQ(log, (std::vector<std::string>{"Session1:freed", "Database1 hears Session1:remove"}));
    log.clear();

    auto* s2 = new TProbe(&session, u"Session2", &log);
    db->FreeNotification(s2);
    sibling->FreeNotification(s2);
    sibling->RemoveFreeNotification(s2);
    // The owner frees it: only the component of the other owner that asked
    // hears of it, once.
    session.DestroyComponents();
    EXPECT_EQ(log, (std::vector<std::string>{"Session2:freed", "Database1 hears Session2:remove"}));
    log.clear();

    db->FreeNotification(sibling);  // same owner: it hears through the owner
    delete sibling;
    EXPECT_EQ(log, (std::vector<std::string>{"Table1:freed", "Database1 hears Table1:remove"}));
    log.clear();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"Database1:freed"})) << "an owner frees what it still owns";
}

TEST(Component, LoadingDesignAndDestroyingStates) {
  std::vector<std::string> log;
  TProbe module(nullptr, u"dm1", &log);
  module.BeginLoading();
  auto* first = new TProbe(&module, u"First", &log);
  auto* second = new TProbe(&module, u"Second", &log);
  EXPECT_TRUE(second->HasState(platform::csLoading)) << "made while its owner is being created";
  log.clear();
  module.EndLoading();
  EXPECT_EQ(log, (std::vector<std::string>{"dm1:loaded", "First:loaded", "Second:loaded"}));
  EXPECT_FALSE(first->HasState(platform::csLoading));
  EXPECT_FALSE(module.HasState(platform::csLoading));

  module.SetDesigning(true);
  auto* third = new TProbe(&module, u"Third");
  EXPECT_TRUE(first->HasState(platform::csDesigning));
  EXPECT_TRUE(third->HasState(platform::csDesigning)) << "inserted into a designing owner";
  module.SetDesigning(false);
  EXPECT_FALSE(third->HasState(platform::csDesigning));

  // Components freed with their owner see it being destroyed.
  bool ownerDestroying = false;
  struct TWatch : TComponent {
    using TComponent::TComponent;
    bool* seen = nullptr;
    ~TWatch() override { *seen = Owner() == nullptr && HasState(platform::csDestroying); }
  };
  auto* owner = new TComponent(nullptr);
  auto* watch = new TWatch(owner);
  watch->seen = &ownerDestroying;
  delete owner;
  EXPECT_TRUE(ownerDestroying);
}

TEST(DataModule, RunsItsCreateAndDestroyHandlers) {
  std::vector<std::string> log;
  auto* module = new platform::TDataModule(nullptr);
  auto* query = new TProbe(module, u"Query1", &log);
  new TProbe(module, u"Query2", &log);
  EXPECT_TRUE(module->HasState(platform::csLoading)) << "being created until its maker is done";
  EXPECT_TRUE(query->HasState(platform::csLoading));
  module->OnCreate = [&](platform::TObject*) {
    EXPECT_FALSE(query->HasState(platform::csLoading));
    log.push_back("create");
  };
  module->OnDestroy = [&](platform::TObject*) { log.push_back("destroy"); };
  module->DoCreate();
  EXPECT_FALSE(module->HasState(platform::csLoading));
  delete module;
  EXPECT_EQ(log, (std::vector<std::string>{"Query1 hears :insert", "Query1:loaded", "Query2:loaded", "create",
                                           "destroy", "Query2:freed", "Query1:freed"}))
      << "loaded in creation order before OnCreate; OnDestroy runs while the module's components still exist";
}

TEST(StringList, SortedCaseInsensitiveAndDuplicateRules) {
  TStringList list;
  list.SetSorted(true);
  for (const char16_t* s : {u"b", u"A", u"a"}) list.Add(s);
  EXPECT_EQ(list.Lines(), (std::vector<std::u16string>{u"A", u"b"}));
  EXPECT_EQ(list.IndexOf(u"B"), 1);
  EXPECT_EQ(list.IndexOf(u"c"), -1);
  EXPECT_THROW(list.Insert(0, u"x"), platform::EStringListError);

  list.SetDuplicates(platform::dupError);
  EXPECT_THROW(list.Add(u"a"), platform::EStringListError);
  list.SetDuplicates(platform::dupAccept);
  list.Add(u"a");
  EXPECT_EQ(list.Count(), 3);

  list.SetCaseSensitive(true);
  list.SetDuplicates(platform::dupIgnore);
  list.Add(u"B");
  EXPECT_EQ(list.Count(), 4) << "case-sensitive: B is not b";

  // Collation, not code units: accented letters sort beside their base.
  TStringList words;
  words.SetSorted(true);
  for (const char16_t* s : {u"\u00e9t\u00e9", u"zebra", u"ete", u"Apfel", u"\u00c4rger"}) words.Add(s);
  EXPECT_EQ(words.Lines(), (std::vector<std::u16string>{u"Apfel", u"\u00c4rger", u"ete", u"\u00e9t\u00e9", u"zebra"}));
}

TEST(StringList, TextSplitsEveryLineBreakAndJoinsWithCrLf) {
  const struct {
    std::u16string text;
    std::vector<std::u16string> lines;
  } kCases[] = {
      {u"", {}},
      {u"a", {u"a"}},
      {u"a\r\nb\r\n", {u"a", u"b"}},
      {u"a\nb\rc", {u"a", u"b", u"c"}},
      {u"\r\n", {u""}},
      {u"a\n\nb", {u"a", u"", u"b"}},
      {u"a\r\r\nb", {u"a", u"", u"b"}},
      {u"\u65e5\u672c\r\n\u00e9", {u"\u65e5\u672c", u"\u00e9"}},
  };
  for (const auto& c : kCases) {
    TStringList list;
    list.SetText(c.text);
    EXPECT_EQ(list.Lines(), c.lines) << platform::Utf16ToUtf8(c.text);
  }
  TStringList list;
  list.SetText(u"x\ny");
  EXPECT_EQ(list.Text(), u"x\r\ny\r\n");
  EXPECT_EQ(list.IndexOf(u"Y"), 1) << "an unsorted list looks up without regard to case";
  list.Delete(0);
  EXPECT_EQ(list.Strings(0), u"y");
  EXPECT_THROW(list.Delete(1), platform::EStringListError);
}

TEST(StringList, UpdatesBatchChangeEvents) {
  TStringList list;
  int changes = 0;
  list.OnChange = [&](platform::TObject*) { ++changes; };
  list.Add(u"one");
  EXPECT_EQ(changes, 1);
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add(u"two");
  list.Add(u"three");
  list.EndUpdate();
  EXPECT_EQ(changes, 1);
  list.EndUpdate();
  EXPECT_EQ(changes, 2) << "the outermost EndUpdate sends one change";
  list.SetText(u"a\r\nb");
  EXPECT_EQ(changes, 3);
}

TEST(StringList, LoadsEveryEncodingToTheSameLinesAndSavesUtf16) {
  const std::vector<std::u16string> expected = {u"caf\u00e9 \u20ac", u"line 2"};
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } kFiles[] = {
      {"UTF-8 with mark",
       {0xEF, 0xBB, 0xBF, 'c', 'a', 'f', 0xC3, 0xA9, ' ', 0xE2, 0x82, 0xAC, '\n', 'l', 'i', 'n', 'e', ' ', '2'}},
      {"UTF-16LE with mark", {0xFF, 0xFE, 'c', 0,   'a', 0,   'f', 0,   0xE9, 0,   ' ', 0,   0xAC, 0x20, '\r',
                              0,    '\n', 0,   'l', 0,   'i', 0,   'n', 0,    'e', 0,   ' ', 0,    '2',  0}},
      {"UTF-16BE with mark", {0xFE, 0xFF, 0, 'c', 0, 'a', 0, 'f', 0, 0xE9, 0, ' ', 0x20, 0xAC,
                              0,    '\r', 0, 'l', 0, 'i', 0, 'n', 0, 'e',  0, ' ', 0,    '2'}},
      {"Windows-1252", {'c', 'a', 'f', 0xE9, ' ', 0x80, '\r', '\n', 'l', 'i', 'n', 'e', ' ', '2', '\r', '\n'}},
  };
  for (const auto& f : kFiles) {
    platform::TMemoryStream stream;
    stream.WriteBuffer(f.bytes.data(), static_cast<int32_t>(f.bytes.size()));
    stream.SetPosition(0);
    TStringList list;
    list.LoadFromStream(stream);
    EXPECT_EQ(list.Lines(), expected) << f.name;
  }

  platform::TMemoryStream odd;  // a cut UTF-16 file loads with a replacement
  const uint8_t cut[] = {0xFF, 0xFE, 'a', 0, 'b'};
  odd.WriteBuffer(cut, 5);
  odd.SetPosition(0);
  TStringList list;
  list.LoadFromStream(odd);
  EXPECT_EQ(list.Lines(), (std::vector<std::u16string>{u"a\uFFFD"}));

  TStringList out;
  out.SetText(u"\u00e9\r\nb");
  platform::TMemoryStream saved;
  out.SaveToStream(saved);
  EXPECT_EQ(saved.Bytes(), (std::vector<uint8_t>{0xFF, 0xFE, 0xE9, 0, '\r', 0, '\n', 0, 'b', 0, '\r', 0, '\n', 0}));
  platform::TMemoryStream ansi;
  out.SaveToStream(ansi, true);
  EXPECT_EQ(ansi.Bytes(), (std::vector<uint8_t>{0xE9, '\r', '\n', 'b', '\r', '\n'}));
}

TEST(StringList, FilesRoundTripUnderAWidePath) {
  char dir[] = "/tmp/classestestXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::u16string path = platform::Utf8ToUtf16(dir) + u"/caf\u00e9.txt";
  TStringList out;
  out.SetText(u"\u65e5\u672c\r\nb");
  out.SaveToFile(path);
  TStringList in;
  in.LoadFromFile(path);
  EXPECT_EQ(in.Lines(), out.Lines());
  out.SaveToFile(path, true);  // ANSI: the Japanese line cannot be kept
  in.LoadFromFile(path);
  EXPECT_EQ(in.Lines(), (std::vector<std::u16string>{u"??", u"b"}));
  std::remove(platform::Utf16ToUtf8(path).c_str());
  rmdir(dir);
  EXPECT_THROW(in.LoadFromFile(path), platform::EStreamError);
}

TEST(StringList, ATextFileOver256MiBIsRefusedAndTheLinesStay) {
  char dir[] = "/tmp/classestestXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/huge.txt";
  const struct {
    int64_t size;
    bool refused;
  } cases[] = {{int64_t{256} * 1024 * 1024 + 1, true}, {int64_t{3}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (c.size == 3) std::fputs("a\nb", f);
    std::fclose(f);
    ASSERT_EQ(truncate(path.c_str(), c.size), 0);  // sparse: no disk is used
    TStringList list;
    list.Add(u"kept");
    if (c.refused) {
      try {
        list.LoadFromFile(path);
        FAIL() << "no error";
      } catch (const platform::EStreamError& e) {
        EXPECT_EQ(e.Message(), u"Text file too large to load");
      }
      EXPECT_EQ(list.Lines(), std::vector<std::u16string>{u"kept"});
    } else {
      list.LoadFromFile(path);
      EXPECT_EQ(list.Lines(), (std::vector<std::u16string>{u"a", u"b"}));
    }
  }
  std::remove(path.c_str());
  rmdir(dir);
}

TEST(StringList, AssignCopiesLinesAndRefusesOtherObjects) {
  TStringList from;
  from.SetText(u"x\r\ny");
  TStringList to;
  to.Add(u"old");
  to.Assign(&from);
  EXPECT_EQ(to.Lines(), from.Lines());
  platform::TComponent notAList(nullptr);
  try {
    to.Assign(&notAList);
    FAIL();
  } catch (const platform::EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Cannot assign a TComponent to a TStringList");
  }
}

TEST(Bits, HandsOutTheLowestOpenBit) {
  platform::TBits bits;
  std::vector<int32_t> taken;
  for (int i = 0; i < 3; ++i) {
    const int32_t n = bits.OpenBit();
    bits.SetBits(n, true);
    taken.push_back(n);
  }
  EXPECT_EQ(taken, (std::vector<int32_t>{0, 1, 2}));
  bits.SetBits(1, false);
  EXPECT_EQ(bits.OpenBit(), 1);
  EXPECT_EQ(bits.Size(), 3);
  EXPECT_THROW((void)bits.Bits(3), platform::EBitsError);
  EXPECT_THROW(bits.SetBits(-1, true), platform::EBitsError);
}

TEST(ThreadList, KeepsEachPointerOnceUnderItsLock) {
  platform::TThreadList<int> list;
  int a = 1, b = 2;
  list.Add(&a);
  list.Add(&b);
  list.Add(&a);
  EXPECT_EQ(list.Count(), 2);
  {
    auto locked = list.Lock();
    EXPECT_EQ(locked.Items().front(), &a);
    list.Remove(&a);  // the lock is re-entrant for its holder
    EXPECT_EQ(locked->size(), 1u);
  }
  EXPECT_EQ(list.Count(), 1);
}

TEST(ApplicationException, HookHearsAllButAbort) {
  std::vector<std::u16string> heard;
  auto previous = platform::SetApplicationExceptionHook([&](platform::TObject*, std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const platform::Exception& x) {
      heard.push_back(x.Message());
    }
  });
  try {
    throw platform::EConvertError(u"bad");
  } catch (...) {
    platform::HandleApplicationException(nullptr);
  }
  try {
    throw platform::EAbort();
  } catch (...) {
    platform::HandleApplicationException(nullptr);
  }
  platform::SetApplicationExceptionHook([](platform::TObject*, std::exception_ptr) { throw 1; });
  try {
    throw platform::EConvertError(u"raising handler");
  } catch (...) {
    EXPECT_NO_THROW(platform::HandleApplicationException(nullptr));
  }
  platform::SetApplicationExceptionHook(previous);
  EXPECT_EQ(heard, (std::vector<std::u16string>{u"bad"}));
}

}  // namespace
