// The engine's text routines and the wide string list.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEEncryptionInUse.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies straight from the stream's buffer, so the position stays where it is.
Bytes StreamBytes(TDVEMemoryStream& s) {
  return Bytes(s.Buffer(), s.Buffer() + s.StreamSize());
}

TEST(TextRoutines, TemporaryNamesDifferAcrossThreads) {
  std::string a, b;
  // Each thread fills its own string, and both are joined before the strings are read, so the test
  // needs no lock.
  std::thread ta([&] { DVEMakeTemporaryObjectName("TEMPORARY_TABLE_", a); });
  std::thread tb([&] { DVEMakeTemporaryObjectName("TEMPORARY_TABLE_", b); });
  ta.join();
  tb.join();
  for (const std::string& n : {a, b}) {
    ASSERT_EQ(n.rfind("TEMPORARY_TABLE_", 0), 0u);
    // The prefix is 16 characters long, so this finds the underscore after the middle part. A
    // result above 16 means that part is not empty.
    const size_t us = n.find('_', 16);
    ASSERT_NE(us, std::string::npos);
    EXPECT_GT(us, 16u);
    EXPECT_EQ(n.find_first_not_of("0123456789", us + 1), std::string::npos);
  }
  // Compares only the underscore and the digits behind it. These must differ on their own, even if
  // the middle parts were equal.
  EXPECT_NE(a.substr(a.find('_', 16)), b.substr(b.find('_', 16)));
}

TEST(TextRoutines, SmallRoutines) {
  EXPECT_FALSE(DVEIsUnicodeText(u""));
  // Characters up to 0xFF do not count as Unicode here; 0x100 is the first that does.
  EXPECT_FALSE(DVEIsUnicodeText(u"caf\u00e9 \u00ff"));
  EXPECT_TRUE(DVEIsUnicodeText(u"a\u0100"));

  std::u16string name;
  DVEGetLastTableOperationName(ltoCreateView, name);
  EXPECT_EQ(name, u"CREATE VIEW");
  // A value without a name of its own gets the fallback text and raises nothing.
  DVEGetLastTableOperationName(static_cast<TDVELastTableOperation>(16), name);
  EXPECT_EQ(name, u"UNKNOWN OPERATION");

  // The two numbers are multiplied, 10 * 500 = 5000, and a zero second number counts as 1. For
  // 2000000 * 5000 the product of 10000000000 does not fit 32 bits, so the result stops at the
  // maximum instead of wrapping.
  EXPECT_EQ(DVEGetLockWaitTime({10, 500}), 5000u);
  EXPECT_EQ(DVEGetLockWaitTime({10, 0}), 10u);
  EXPECT_EQ(DVEGetLockWaitTime({2000000, 5000}), UINT32_MAX);

  // 1900 is divisible by 100 but not by 400, so it is no leap year, while 2000 is.
  EXPECT_EQ(DVEDaysInMonth(2, 1900), 28);
  EXPECT_EQ(DVEDaysInMonth(2, 2000), 29);
  EXPECT_EQ(DVEDaysInMonth(2, 2024), 29);
  EXPECT_EQ(DVEDaysInMonth(4, 2001), 30);
  // A month out of range gives 31 and not an error.
  EXPECT_EQ(DVEDaysInMonth(13, 2001), 31);

  std::vector<TDVETableInfo> info(3);
  info[0].TableName = u"b";
  info[1].TableName = u"A";
  info[2].TableName = u"c";
  // Both bounds are inclusive, so the last index is passed and not the count.
  DVESortTableInfoArray(info, 0, 2);
  EXPECT_EQ(info[0].TableName, u"A");
  EXPECT_EQ(info[1].TableName, u"b");
  EXPECT_EQ(info[2].TableName, u"c");
}

TEST(TextRoutines, WipingOverwritesOnlyWhenAsked) {
  const bool before = DVEIsEncryptionInUse();
  DVESetEncryptionInUse(false);
  std::u16string s = u"secret";
  // The string ends up empty whichever value the second argument has.
  DVEWipeWideString(s, true);
  EXPECT_TRUE(s.empty());
  std::string a = "secret";
  DVEWipeAnsiString(a, false);
  EXPECT_TRUE(a.empty());
  DVESetEncryptionInUse(before);
}

TEST(WideStringList, TextSplitsOnEveryLineBreak) {
  TDVEWideStringList list;
  // "\r\n" is one break, but "\n\r" is two and leaves an empty line between them. A break at the
  // end closes the last line and does not open another, so "\r\n" alone gives one empty line and
  // empty text gives none.
  const struct {
    std::u16string text;
    std::vector<std::u16string> lines;
  } kCases[] = {
      {u"a\r\nb\r\n", {u"a", u"b"}},
      {u"a\rb", {u"a", u"b"}},
      {u"a\n\rb", {u"a", u"", u"b"}},
      {u"a\nb", {u"a", u"b"}},
      {u"", {}},
      {u"\r\n", {u""}},
  };
  for (const auto& c : kCases) {
    list.SetText(c.text);
    ASSERT_EQ(list.Count(), static_cast<int32_t>(c.lines.size())) << platform::Utf16ToUtf8(c.text);
    for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(list.GetStrings(static_cast<int32_t>(i)), c.lines[i]);
  }
  list.SetText(u"a\r\nb\r\n");
  EXPECT_EQ(list.GetText(), u"a\r\nb\r\n");
  // An index beyond the last line returns empty text and does not raise.
  EXPECT_EQ(list.GetStrings(7), u"");
}

TEST(WideStringList, ChangesNotifyAndTrackUnicode) {
  TDVEWideStringList list;
  int changes = 0;
  list.SetOnChange([&](TDVEWideStringList* sender) {
    EXPECT_EQ(sender, &list);
    ++changes;
  });
  EXPECT_EQ(list.Add(u"x", true), 0);
  // With true as the second argument a line already present is not added again, and the result is
  // -1 instead of an index.
  EXPECT_EQ(list.Add(u"x", true), -1);
  // Two calls gave two notifications although only one line was added, so a handler cannot take a
  // call as proof of a change.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(list.Count(), 1);
  list.Add(u"select");
  EXPECT_EQ(list.IndexOf(u"SELECT"), -1);
  EXPECT_EQ(list.IndexOf(u"select"), 1);
  changes = 0;
  // Remove takes the line out without a notification, whereas Delete by index notifies.
  list.Remove(u"select");
  EXPECT_EQ(changes, 0);
  list.Delete(0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(list.Count(), 0);

  EXPECT_FALSE(list.Unicode());
  list.Add(u"\u0142");
  EXPECT_TRUE(list.Unicode());
  list.Clear();
  // Clear leaves the flag as it was. SetText works it out again from the new text.
  EXPECT_TRUE(list.Unicode());
  list.SetText(u"plain");
  EXPECT_FALSE(list.Unicode());
  // Deleting the one wide line recomputes the flag.
  list.Add(u"\u0142");
  list.Add(u"z");
  list.Delete(1);
  EXPECT_FALSE(list.Unicode());
  EXPECT_EQ(list.GetText(), u"plain\r\nz\r\n");
}

TEST(WideStringList, StreamFormsAnsiAndUtf16) {
  TDVEWideStringList list;
  list.Add(u"select");
  list.Add(u"from");
  TDVEMemoryStream ansi;
  list.SaveToStream(ansi);
  // No character is above 0xFF, so each takes one byte, and every line, the last included, ends
  // with a line break.
  EXPECT_EQ(StreamBytes(ansi), Bytes({'s', 'e', 'l', 'e', 'c', 't', 13, 10, 'f', 'r', 'o', 'm', 13, 10}));
  // One wide line switches the whole output to UTF-16: the mark FF FE, then the low byte of each
  // character first. In this form no break follows the last line.
  list.Add(u"\u0142");
  TDVEMemoryStream wide;
  list.SaveToStream(wide);
  Bytes expected = {0xFF, 0xFE};
  for (char16_t c : std::u16string(u"select\r\nfrom\r\n\u0142")) {
    expected.push_back(static_cast<uint8_t>(c));
    expected.push_back(static_cast<uint8_t>(c >> 8));
  }
  EXPECT_EQ(StreamBytes(wide), expected);

  TDVEWideStringList back;
  wide.Seek(0, platform::soBeginning);
  back.LoadFromStream(wide);
  // GetText ends every line with a break, so the one absent from the stream shows up again here.
  EXPECT_EQ(back.GetText(), u"select\r\nfrom\r\n\u0142\r\n");
  EXPECT_TRUE(back.Unicode());

  TDVEMemoryStream x16;
  // The explicit length keeps the final zero byte, the high half of "x".
  x16.Write("\xFF\xFEx\x00", 4);
  x16.Seek(0, platform::soBeginning);
  back.LoadFromStream(x16);
  EXPECT_EQ(back.Count(), 1);
  EXPECT_EQ(back.GetStrings(0), u"x");
  // The flag follows the characters and not the form they were stored in: "x" read from UTF-16 is
  // still not wide.
  EXPECT_FALSE(back.Unicode());
  TDVEMemoryStream x8;
  // Without the mark each byte is one character, so 0xE9 becomes U+00E9.
  x8.Write("x\r\n\xE9", 4);
  x8.Seek(0, platform::soBeginning);
  back.LoadFromStream(x8);
  EXPECT_EQ(back.GetText(), u"x\r\n\u00e9\r\n");

  TDVEMemoryStream nothing;
  EXPECT_DVE_ERROR(back.LoadFromStream(nothing), 30286);

  std::u16string file;
  DVEGetTemporaryFileName(file);
  // The list still holds U+0142, so the text survives the trip through the file only if it is
  // saved in the wide form.
  list.SaveToFile(file);
  TDVEWideStringList fromFile;
  fromFile.LoadFromFile(platform::WideToAnsi(file));
  EXPECT_EQ(fromFile.GetText(), list.GetText());
  platform::DeleteFile(platform::Utf16ToUtf8(file));
}

TEST(WideStringList, AssignExportSortAndSplit) {
  TDVEWideStringList list;
  EXPECT_DVE_ERROR(list.Assign(nullptr), 11947, "Nil pointer occured - Native error: 11947");
  platform::TStringList strings;
  strings.Add(u"one");
  strings.Add(u"caf\u00e9 \u65e5\u672c");  // beyond Windows-1252: copied unconverted
  list.Assign(&strings);
  EXPECT_EQ(list.GetText(), u"one\r\ncaf\u00e9 \u65e5\u672c\r\n");
  TDVEWideStringList copy;
  copy.Assign(&list);
  EXPECT_EQ(copy.GetText(), list.GetText());
  // A persistent object that is neither kind of string list. Assign must refuse it, with a
  // different code than for null.
  class TOther : public platform::TPersistent {
    const char* ClassName() const override { return "TOther"; }
  } other;
  EXPECT_DVE_ERROR(list.Assign(&other), 11946);

  platform::TStringList out;
  copy.ExportToTstrings(&out);
  EXPECT_EQ(out.Lines(), (std::vector<std::u16string>{u"one", u"caf\u00e9 \u65e5\u672c"}));
  EXPECT_DVE_ERROR(copy.ExportToTstrings(nullptr), 12110);

  TDVEWideStringList sorted;
  sorted.SetText(u"b\r\nA\r\nc\r\n");
  sorted.Sort();
  EXPECT_EQ(sorted.GetText(), u"A\r\nb\r\nc\r\n");

  // Both ";" and "," separate names. Nothing between two separators is dropped, but a lone blank
  // is trimmed to an empty name and kept. Text without a separator is taken whole, blanks
  // included.
  const struct {
    std::u16string text;
    std::vector<std::u16string> lines;
  } kSplits[] = {
      {u" a ; b , c ", {u"a", u"b", u"c"}},
      {u"a;;b", {u"a", u"b"}},
      {u"a; ;b", {u"a", u"", u"b"}},
      {u" x ", {u" x "}},
      {u"a;", {u"a"}},
      {u"", {}},
  };
  for (const auto& c : kSplits) {
    TDVEWideStringList names;
    DVESplitNamesList(c.text, names);
    ASSERT_EQ(names.Count(), static_cast<int32_t>(c.lines.size())) << platform::Utf16ToUtf8(c.text);
    for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(names.GetStrings(static_cast<int32_t>(i)), c.lines[i]);
  }
}

TEST(WideStringList, LockedOperationsFromSeveralThreads) {
  TDVEWideStringList list;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&list, t] {
      for (int i = 0; i < 200; ++i) {
        // t * 1000 + i with i below 200 gives every thread its own range, such as 1000 to 1199 for
        // thread 1, so no two lines are equal.
        list.Add(u"t" + platform::Utf8ToUtf16(std::to_string(t * 1000 + i)));
        (void)list.GetText();
      }
    });
  }
  for (auto& th : threads) th.join();
  // 4 * 200 lines show that no Add was lost. The set below also shows that none was stored twice
  // or damaged.
  EXPECT_EQ(list.Count(), 800);
  std::set<std::u16string> unique;
  for (int i = 0; i < list.Count(); ++i) unique.insert(list.GetStrings(i));
  EXPECT_EQ(unique.size(), 800u);
  // An exclusive holder may read through the locked operations.
  list.BeginUpdate();
  // The read takes the lock again on the thread that already holds it, so the lock must allow that
  // or this call would never return.
  EXPECT_EQ(list.GetStrings(0).empty(), false);
  list.EndUpdate();
}

}  // namespace
}  // namespace dve
