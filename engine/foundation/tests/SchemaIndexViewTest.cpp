// Index and view definitions: look-ups, copies and stream forms.
#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/DVEBaseIndexDefs.h"
#include "engine/foundation/DVEBaseViewDefs.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVETypesNames.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"

namespace dve {
namespace {

using Bytes = std::vector<uint8_t>;

// Returns the whole stream whatever the current position is, and leaves the position at the end. A
// caller that wants to load from the same stream has to rewind it first.
Bytes ToBytes(TDVEMemoryStream& s) {
  Bytes b(static_cast<size_t>(s.Size()));
  s.SetPosition(0);
  s.Read(b.data(), static_cast<int32_t>(b.size()));
  return b;
}

void Fill(TDVEWideStringList& list, std::initializer_list<const char16_t*> lines) {
  // Clearing first lets one list serve several look-ups in a test without keeping earlier lines.
  list.Clear();
  for (const char16_t* l : lines) list.Add(l);
}

// Builds an index from pairs of field name and descending flag and returns a pointer that the list
// still owns.
TDVEIndexDef* AddIndex(TDVEIndexDefs& defs, const char16_t* name, int32_t id,
                       std::initializer_list<std::pair<const char16_t*, bool>> columns) {
  TDVEIndexDef* d = defs.AddCreated();
  d->SetName(name);
  d->ObjectID = id;
  // The columns have to exist before GetIndexColumn can hand them out, so the count is set ahead
  // of the loop.
  d->SetColumnCount(static_cast<int32_t>(columns.size()));
  int i = 0;
  for (const auto& [field, descending] : columns) {
    d->GetIndexColumn(i).SetFieldName(field);
    d->GetIndexColumn(i++).Descending = descending;
  }
  return d;
}

TEST(IndexDefs, FindIndexComparesNamesWithoutCaseAndExactDirectionWords) {
  TDVEIndexDefs defs;
  AddIndex(defs, u"Desc", 1, {{u"Name", true}});
  AddIndex(defs, u"Asc", 2, {{u"Name", false}, {u"City", false}});
  TDVEWideStringList names, dirs, cases;
  Fill(names, {u"NAME"});
  Fill(dirs, {u"ASC"});
  Fill(cases, {u""});
  // The result is the object id, not the position: the ascending index is at position 1 and has id
  // 2. Its second column does not stand in the way, as the names need to match only the leading
  // columns.
  EXPECT_EQ(defs.FindIndex(&names, &dirs, &cases), 2);
  Fill(dirs, {u"asc"});  // not a direction word: no condition
  EXPECT_EQ(defs.FindIndex(&names, &dirs, &cases), 1);
  // City is only the second column of an index, so asking for it alone finds nothing.
  Fill(names, {u"City"});
  EXPECT_EQ(defs.FindIndex(&names, &dirs, &cases), -1);
  EXPECT_FALSE(defs.IsIndexExists(&names, &dirs, &cases));

  // The three lists run in parallel, one entry per column, so one name without a direction is an
  // error and not an open condition.
  Fill(dirs, {});
  EXPECT_DVE_ERROR(defs.FindIndex(&names, &dirs, &cases), 10276,
                   "Error - different lists length. L1 = 1, L2 = 0 - Native error: 10276");
  EXPECT_DVE_ERROR(defs.FindIndex(nullptr, &dirs, &cases), 10389, "Nil pointer occured - Native error: 10389");
}

// Two names whose case-insensitive checksums agree (found once by search
// and pinned here): the checksum stays the first test, the text decides.
constexpr const char16_t* kSameChecksumA = u"FD97G4DP5P";
// The letter case differs from the first name on purpose, so that the agreement covers the folded
// checksum.
constexpr const char16_t* kSameChecksumB = u"fjxgdm5me8";

TEST(NameLookUps, TwoNamesWithOneChecksumAreTwoNames) {
  // The rest of the test depends on this collision; without it the look-ups would succeed on the
  // checksum alone.
  ASSERT_EQ(DVECalcWideStringCRC(kSameChecksumA, true), DVECalcWideStringCRC(kSameChecksumB, true));

  TDVEIndexDefs defs;
  TDVEIndexDef* a = defs.AddCreated();
  a->SetName(kSameChecksumA);
  a->SetColumnCount(2);
  a->GetIndexColumn(0).SetFieldName(kSameChecksumA);
  // The second column shares its checksum with the first, so a search that stopped at the first
  // equal checksum would return 0 where 1 is expected.
  a->GetIndexColumn(1).SetFieldName(kSameChecksumB);
  // Only the first name is in the list so far. Its checksum matches the one asked for but its text
  // does not, so the answer is -1.
  EXPECT_EQ(defs.GetDefNumberByName(kSameChecksumB), -1);
  EXPECT_EQ(defs.GetDefNumberByName(u"fd97g4dp5p"), 0);
  EXPECT_EQ(a->FindField(kSameChecksumB), 1);
  EXPECT_EQ(a->FindField(u"FJXGDM5ME8"), 1);
  EXPECT_EQ(a->FindField(kSameChecksumA), 0);

  TDVEIndexDef* b = defs.AddCreated();
  b->SetName(kSameChecksumB);
  EXPECT_EQ(defs.GetDefByName(u"FJXGDM5ME8"), b);
  // A copy keeps both: they are no duplicate.
  TDVEIndexDefs copy;
  copy.Assign(defs);
  EXPECT_EQ(copy.GetCount(), 2);
  // A true duplicate still is one, whatever its case.
  b->SetName(u"fd97G4dp5p");
  EXPECT_DVE_ERROR(copy.Assign(defs), 10424);
}

// A view that reads one of the two is no user of the other.
TEST(NameLookUps, TwoNamesWithOneChecksumAreTwoChildrenOfViews) {
  TDVEWideStringList children;
  children.Add(kSameChecksumA);
  TDVEViewDefs views;
  views.Add(std::make_unique<TDVEViewDef>(u"V", u"s", children, nullptr, false, u""));
  // The view reads the first name only. Asking for the second one meets an equal checksum, and the
  // text has to turn it down.
  EXPECT_FALSE(views.FindChildren(kSameChecksumB));
  // Must remove nothing: deciding by checksum alone would delete a view that has no relation to
  // this name.
  views.DeleteChildren(kSameChecksumB);
  ASSERT_EQ(views.GetCount(), 1);
  EXPECT_TRUE(views.FindChildren(u"fd97g4dp5p"));
  views.DeleteChildren(u"fd97g4dp5p");
  EXPECT_EQ(views.GetCount(), 0);
}

TEST(IndexDefs, AssignByNamesBuildsTheColumns) {
  TDVEIndexDef d;
  TDVEWideStringList names, dirs, cases;
  Fill(names, {u"A", u"B"});
  // Direction words are compared exactly, as in FindIndex: DESC makes the first column descending,
  // while the lower-case word leaves the second ascending.
  Fill(dirs, {u"DESC", u"desc"});
  Fill(cases, {u"NO_CASE", u"CASE"});
  d.AssignByNames(names, dirs, cases);
  ASSERT_EQ(d.ColumnCount(), 2);
  EXPECT_TRUE(d.GetIndexColumn(0).Descending && d.GetIndexColumn(0).CaseInsensitive);
  EXPECT_FALSE(d.GetIndexColumn(1).Descending || d.GetIndexColumn(1).CaseInsensitive);
  EXPECT_EQ(d.FindField(u"b"), 1);
  Fill(cases, {u"CASE"});
  // Two names against one case word: unequal lists are refused here as well, under a code of its
  // own.
  EXPECT_DVE_ERROR(d.AssignByNames(names, dirs, cases), 10279);
}

TEST(IndexDefs, TemporaryIndexesAreNotWritten) {
  TDVEIndexDefs defs;
  TDVEIndexDef* p = AddIndex(defs, u"P", 1, {{u"A", false}});
  p->Primary = true;
  p->Unique = true;
  p->RootPageNo = 9;
  // The temporary index sits between two permanent ones, so skipping it has to affect both the
  // written count and the sequence of items.
  AddIndex(defs, u"T", 2, {{u"B", true}})->Temporary = true;
  AddIndex(defs, u"Q", 3, {});
  TDVEMemoryStream s;
  defs.SaveToStream(s);
  const Bytes bytes = ToBytes(s);
  const Bytes head = {2, 0,    0,    0,                 // two permanent definitions
                      2, 0,    0,    0, 'P', 0,         // name
                      1, 0,    0,    0,                 // object id
                      0, 0xFF, 0xFF,                    // B-tree, unique, primary
                      1, 0,    0,    0, 9,   0, 0, 0,   // one column, root page 9
                      2, 0,    0,    0, 'A', 0, 0, 0};  // the column: name, ascending, case-sensitive
  ASSERT_GE(bytes.size(), head.size());
  // Only the beginning is compared, as the bytes of the second index Q follow it.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);

  TDVEIndexDefs back;
  // ToBytes has left the position at the end, so loading without this step would find no data.
  s.SetPosition(0);
  back.LoadFromStream(s);
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(back.FindPrimaryIndex()->Name(), u"P");
  EXPECT_EQ(back.GetDef(1)->Name(), u"Q");
  // The column's checksum is not among the written bytes; it has to be computed again from the
  // name while loading.
  EXPECT_EQ(back.GetDef(0)->GetIndexColumn(0).NameCRC(), DVECalcWideStringCRC(u"A", true));
}

TEST(ViewDefs, CopiesKeepCommentAndDateWhileLoadedViewsHaveNoDate) {
  TDVEWideStringList children, columns;
  Fill(children, {u"Orders", u"Customers"});
  Fill(columns, {u"Id"});
  TDVEViewDef v(u"V1", u"SELECT * FROM Orders", children, &columns, true, u"a comment");
  // This constructor stamps the view with a creation date, which the copy below takes over
  // unchanged.
  EXPECT_GT(v.CreationDate, 0.0);
  EXPECT_TRUE(v.FindChild(DVECalcWideStringCRC(u"ORDERS", true)));

  TDVEViewDef copy;
  copy.Assign(v);
  EXPECT_EQ(copy.Comment, u"a comment");
  EXPECT_EQ(copy.CreationDate, v.CreationDate);
  EXPECT_EQ(copy.ChildrenNames->GetString(1), u"Customers");

  TDVEMemoryStream s;
  v.SaveToStream(s);
  TDVEViewDef loaded;
  s.SetPosition(0);
  loaded.LoadFromStream(s);
  // The date is not part of the stream, so a loaded view has 0 here although the saved one had a
  // date.
  EXPECT_EQ(loaded.CreationDate, 0.0);
  EXPECT_TRUE(loaded.WithCheckOption);
  EXPECT_TRUE(loaded.FindChild(DVECalcWideStringCRC(u"customers", true)));
  EXPECT_EQ(loaded.ColumnNames->GetString(0), u"Id");
  // Saving the loaded view must give identical bytes, which covers each written part without
  // comparing it one by one.
  TDVEMemoryStream again;
  loaded.SaveToStream(again);
  EXPECT_EQ(ToBytes(again), ToBytes(s));
}

TEST(ViewDefs, StreamFormIsTheBasePartTextsCheckByteAndTwoNameArrays) {
  TDVEWideStringList children;
  Fill(children, {u"T"});
  TDVEViewDef v(u"V1", u"S", children, nullptr, true, u"");
  TDVEMemoryStream s;
  v.SaveToStream(s);
  // Text lengths count bytes, so V1 has length 4. Each name array begins with its total size,
  // which includes the size field itself: 4 for the size, 4 for the count, 4 for the name length
  // and 2 for T make 14, and an empty array is 8.
  const Bytes expected = {4,    0, 0, 0, 'V', 0, '1', 0,                      // name
                          0,    0, 0, 0,                                      // object id
                          2,    0, 0, 0, 'S', 0,                              // SELECT text
                          0,    0, 0, 0,                                      // empty comment
                          0xFF,                                               // with check option
                          14,   0, 0, 0, 1,   0, 0,   0, 2, 0, 0, 0, 'T', 0,  // children: T
                          8,    0, 0, 0, 0,   0, 0,   0};                     // no column names
  EXPECT_EQ(ToBytes(s), expected);

  v.WithCheckOption = false;
  TDVEMemoryStream off;
  v.SaveToStream(off);
  // The check byte lies behind 8 bytes of name, 4 of object id, 6 of SELECT text and 4 of empty
  // comment, so at offset 22.
  EXPECT_EQ(ToBytes(off)[22], 0);
}

TEST(ViewDefs, DeletingChildrenRemovesOnlyDirectUsers) {
  TDVEWideStringList children;
  TDVEViewDefs views;
  Fill(children, {u"T"});
  views.Add(std::make_unique<TDVEViewDef>(u"A", u"s", children, nullptr, false, u""));
  Fill(children, {u"A"});
  views.Add(std::make_unique<TDVEViewDef>(u"B", u"s", children, nullptr, false, u""));
  EXPECT_TRUE(views.FindChildren(u"t"));
  // Removes A, which reads T. B reads A and stays, although the view it names is gone: the
  // deletion does not follow the chain.
  views.DeleteChildren(u"T");
  ASSERT_EQ(views.GetCount(), 1);
  EXPECT_EQ(views.GetDef(0)->Name(), u"B");
}

}  // namespace
}  // namespace dve
