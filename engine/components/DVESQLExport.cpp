// The per-object SQL export and the value texts it writes.
#include "engine/components/DVESQLExport.h"

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string_view>

#include "engine/foundation/DVEBaseConstraintDefs.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEBaseIndexDefs.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVECompressBuffers.h"
#include "engine/foundation/DVEConst.h"
#include "engine/foundation/DVEDataSize.h"
#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVEVariantCore.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"

namespace dve {

namespace {

constexpr std::u16string_view kCRLF = u"\r\n";

std::u16string Word(TReservedWord word) {
  return std::u16string(DVEReservedWords[word]);
}

// Words each followed by a blank.
std::u16string Words(std::initializer_list<TReservedWord> words) {
  std::u16string text;
  for (TReservedWord w : words) {
    text += DVEReservedWords[w];
    text += u' ';
  }
  return text;
}

std::u16string Wide(const std::string& ansi) {
  return platform::AnsiToWide(ansi);
}

// Also used for 64-bit autoincrement limits, so the parameter stays int64_t.
std::u16string Number(int64_t n) {
  return platform::IntToStr(n);
}

// To join a statement to a text: a line break between the two unless the
// text is empty.
void Join(std::u16string& text, const std::u16string& statement) {
  if (!text.empty()) text += kCRLF;
  text += statement;
}

// Makes an SQL string literal: each inner quote is written twice so that it does not end the
// literal. O'Brien becomes 'O''Brien', and an empty text becomes '' rather than NULL.
std::u16string Quoted(std::u16string_view text) {
  std::u16string out = u"'";
  for (char16_t c : text) {
    out += c;
    if (c == u'\'') out += u'\'';
  }
  out += u'\'';
  return out;
}

// Three places rely on this one test: the storage clauses in FieldText, the columns left out when
// BLOBs are not exported, and the removal of the terminator in Data. A type added here changes all
// three.
bool IsBLOBKind(TDVEAdvancedFieldType t) {
  return t == aftBlob || t == aftGraphic || t == aftMemo || t == aftFormattedMemo || t == aftWideMemo;
}

// Types whose declaration needs a length in parentheses; FieldText writes FieldSize for them and
// no size for the others.
bool IsSized(TDVEAdvancedFieldType t) {
  return t == aftChar || t == aftString || t == aftWideChar || t == aftWideString || t == aftBytes || t == aftVarBytes;
}

// "." as the decimal point whatever the engine's locale.
const platform::TFormatSettings& PointSettings() {
  // The comma separates values in the INSERT list, so a number written as 1,5 would be read as two
  // values.
  return platform::TFormatSettings::Invariant();
}

// The engine's 15 digits when they read back to the same value; otherwise
// 17 (enough for a double), and 18 for an extended value that needs more.
template <class Float>
std::u16string FloatText(Float value) {
  std::u16string text;
  // For the double sum of 0.1 and 0.2, 15 digits give 0.3, which reads back as another double, so
  // the loop goes on to 17 digits and 0.30000000000000004, which matches. If no try matches, the
  // text of the last one stays.
  for (int digits : {15, 17, 18}) {
    text = platform::FloatToText(value, platform::TFloatFormat::ffGeneral, digits, 0, PointSettings());
    long double back = 0;
    // The comparison is made in the value's own type: a float has to match only after the cast
    // back to float, which keeps its text short.
    if (platform::TryStrToFloat(text, back, PointSettings()) && static_cast<Float>(back) == value) break;
  }
  return text;
}

// Writes dates, times and timestamps in one form, a TODATE call whose text and format mask go
// together: a change to the order or the separators of the parts must be made in both.
std::u16string DateTimeText(const TDVEVariant& v) {
  TDVEDateTime dt{};
  switch (v.DataType()) {
    case bftDate:
      dt = {v.AsDVEDate(), 0};
      break;
    case bftTime:
      // A time has no date of its own, but the mask asks for one, so a fixed day is filled in.
      dt = {kDVEDateDelta, v.AsDVETime()};
      break;
    default:
      dt = v.AsDVEDateTime();
      break;
  }
  // A negative time is written as midnight, since the divisions below would otherwise give parts
  // with a minus sign.
  const int32_t ms = dt.Time < 0 ? 0 : dt.Time;
  int year = 0, month = 0, day = 0;
  platform::DecodeDate(DVEDateToTDate(dt.Date), year, month, day);
  std::u16string text = Word(rwTODATE) + u"('";
  text += Number(month) + u"/" + Number(day) + u"/" + Number(year) + u" ";
  // Time counts milliseconds since midnight. For 47109250 the parts are 13, 785 % 60 = 5, 47109 %
  // 60 = 9 and 250, written 13:5:9:250 without leading zeros.
  text +=
      Number(ms / 3600000) + u":" + Number(ms / 60000 % 60) + u":" + Number(ms / 1000 % 60) + u":" + Number(ms % 1000);
  text += u"','M/D/YYYY H24:N:S:Z')";
  return text;
}

// terminator: the zero bytes behind the BLOB's own bytes in the value (a
// value read from a cursor carries one, two for wide text).
std::u16string BytesText(const uint8_t* data, int32_t size) {
  // Nothing to encode, whether the value was null or had no bytes beyond its terminator, is
  // written as NULL, not as an empty TOBLOB.
  if (size <= 0) return Word(rwNULL);
  return Word(rwTOBLOB) + u" ('" + DVEEncodeMIME64(data, size) + u"'," + Word(rwMIME64) + u")";
}

// The terminator must not be encoded, or the BLOB would grow by it with each export and import. A
// null value passes size 0, so its data pointer is not read.
std::u16string BLOBText(const TDVEVariant& v, int32_t terminator) {
  return BytesText(v.PData(), v.IsNull() ? 0 : v.DataSize() - terminator);
}

// Writes the statements for one object. Run picks the parts by the choices; the methods that
// return text build a piece, while ForeignKeys, Indexes and Data append to a caller's string. The
// cursor and the choices are held by reference and must outlive the object.
class TObjectExport {
 public:
  TObjectExport(TDVECursor& cursor, const TDVESQLExportChoices& choices) : FCursor(cursor), FChoices(choices) {
    // FName is the complete form used in each statement, brackets included. For an in-memory table
    // the MEMORY word is put in front afterwards, so it stays outside the brackets.
    FName = FCursor.IsView ? Name(FCursor.ViewName) : Name(FCursor.TableName);
    if (!FCursor.IsView && FCursor.InMemory) FName = Word(rwMEMORY) + u" " + FName;
  }

  // The order matters when the script is run: the table has to exist before its indexes and rows.
  // Foreign keys go to a separate text, so that they can be placed after the tables they refer to.
  // Both strings are appended to, not cleared, and a view yields only its DROP and CREATE
  // statements.
  void Run(std::u16string& result, std::u16string& foreignKeys) {
    const bool isTable = !FCursor.IsView;
    if (FChoices.ExportStructure) {
      if (FChoices.AddDropTableCommand)
        result +=
            Words({rwDROP, isTable ? rwTABLE : rwVIEW}) + FName + u" " + Word(rwCASCADE) + u";" + std::u16string(kCRLF);
      Join(result, isTable ? CreateTable() : CreateView());
      // Foreign keys belong to the structure: without ExportStructure they are not written,
      // whatever ExportForeignKeys says.
      if (FChoices.ExportForeignKeys && isTable) ForeignKeys(foreignKeys);
    }
    if (FChoices.ExportIndexes && isTable) Indexes(result);
    if (FChoices.ExportData && isTable) Data(result);
  }

 private:
  std::u16string Name(const std::u16string& name) const {
    return FChoices.UseBracketsForNames ? u"[" + name + u"]" : name;
  }

  // Ends the CREATE statements of tables and views alike: the object's comment, if it has one,
  // then the semicolon and a line break.
  std::u16string CommonEnding() const {
    std::u16string text;
    if (!FCursor.Comment.empty()) text += u" " + Word(rwCOMMENT) + u" " + Quoted(FCursor.Comment);
    return text + u";" + std::u16string(kCRLF);
  }

  std::u16string CreateView() const {
    std::u16string text = Words({rwCREATE, rwVIEW}) + FName + u" ";
    // The column list and the SELECT are inserted as the cursor holds them; the bracket choice
    // does not reach the names inside them.
    if (!FCursor.ViewColumns.empty()) text += u"(" + FCursor.ViewColumns + u") ";
    text += Word(rwAS) + std::u16string(kCRLF) + FCursor.ViewSelect + std::u16string(kCRLF);
    if (FCursor.IsViewWithCheckOption) text += Word(rwWITH) + u" " + Word(rwCHECK) + u" " + Word(rwOPTION);
    return text + CommonEnding();
  }

  // Shared by the primary key and the secondary indexes, so that both write the order and case
  // options of a column in the same way.
  std::u16string IndexColumn(const TDVEIndexColumn& column) const {
    std::u16string text = Name(column.FieldName());
    if (column.Descending) text += u" " + Word(rwDESC);
    if (column.CaseInsensitive) text += u" " + Word(rwNOCASE);
    return text;
  }

  // One line per field, then the primary key. The primary key is part of the table definition here
  // and is skipped in Indexes; secondary indexes are the other way round, so no index is written
  // twice.
  std::u16string CreateTable() const {
    std::u16string text = Words({rwCREATE, rwTABLE}) + FName + u" (" + std::u16string(kCRLF);
    const TDVEFieldDefs& fields = *FCursor.FieldDefs;
    for (int32_t i = 0; i < fields.GetCount(); ++i) {
      if (i > 0) text += u"," + std::u16string(kCRLF);
      text += u"\t" + FieldText(*fields.GetDef(i));
    }
    // The cursor may have no index definitions at all, in which case the pointer is null and the
    // table gets no key clause.
    if (const TDVEIndexDefs* indexes = FCursor.IndexDefs.get()) {
      for (int32_t i = 0; i < indexes->GetCount(); ++i) {
        const TDVEIndexDef& index = *indexes->GetDef(i);
        if (!index.Primary) continue;
        text += u"," + std::u16string(kCRLF) + Words({rwPRIMARY, rwKEY}) + Name(index.Name()) + u" (";
        for (int32_t c = 0; c < index.ColumnCount(); ++c) {
          if (c > 0) text += u", ";
          text += IndexColumn(index.GetIndexColumn(c));
        }
        text += u")";
      }
    }
    return text + std::u16string(kCRLF) + u")" + CommonEnding();
  }

  // Builds one column definition in a fixed order: name, type, BLOB storage, default, then the
  // constraints that belong to this column.
  std::u16string FieldText(const TDVEFieldDef& field) const {
    std::u16string text = Name(field.Name());
    const TDVEAdvancedFieldType type = field.AdvancedFieldType;
    // An autoincrement type is written as the general type with the underlying type and the
    // counter's settings in parentheses. A minimum of 0 is written as no minimum, and a maximum of
    // INT64_MAX as no maximum.
    if (IsAutoIncAdvancedFieldType(type)) {
      text += u"  " + Wide(AdvancedFieldTypeToSqlName(aftAutoInc)) + u" (" + Wide(AdvancedFieldTypeToSqlName(type));
      text += u" " + Word(rwINITIALVALUE) + u" " + Number(field.AutoincInitialValue);
      text += u" " + Word(rwINCREMENT) + u" " + Number(field.AutoincIncrement) + u" ";
      text += field.AutoincMinValue != 0 ? Word(rwMINVALUE) + u" " + Number(field.AutoincMinValue) : Word(rwNOMINVALUE);
      text += u" ";
      text += field.AutoincMaxValue == INT64_MAX ? Word(rwNOMAXVALUE)
                                                 : Word(rwMAXVALUE) + u" " + Number(field.AutoincMaxValue);
      text += u" " + Word(field.AutoincCycled ? rwCYCLED : rwNOCYCLED) + u")";
    } else {
      text += u" " + Wide(AdvancedFieldTypeToSqlName(type));
      if (IsSized(type)) text += u" (" + Number(field.FieldSize) + u")";
    }
    if (IsBLOBKind(type)) {
      text += u" " + Word(rwBLOBBLOCKSIZE) + u" " + Number(field.BLOBBlockSize);
      text += u" " + Word(rwBLOBCOMPRESSIONALGORITHM) + u" " +
              Wide(DVEGetCompressionAlgorithmName(static_cast<int>(field.BLOBCompressionAlgorithm)));
      text += u" " + Word(rwBLOBCOMPRESSIONMODE) + u" " + Number(field.BLOBCompressionMode);
    }
    // Defaults and limits go through the same value text as the rows, so quoting, dates and
    // decimal points follow one set of rules.
    if (!field.DefaultValue->IsNull()) text += u" " + Word(rwDEFAULT) + u" " + DVESQLValueText(*field.DefaultValue);
    if (const TDVEConstraintDefs* constraints = FCursor.ConstraintDefs.get()) {
      // Constraints are kept for the whole table and name their column, so each field searches the
      // list. Both names are put in upper case first, as they may differ in case.
      const std::u16string upper = platform::UpperCaseWide(field.Name());
      for (int32_t i = 0; i < constraints->GetCount(); ++i) {
        const TDVEConstraintDef* c = constraints->GetDef(i);
        if (const auto* notNull = dynamic_cast<const TDVEConstraintDefNotNull*>(c)) {
          if (platform::UpperCaseWide(notNull->ColumnName) == upper) text += u" " + Word(rwNOT) + u" " + Word(rwNULL);
        } else if (const auto* check = dynamic_cast<const TDVEConstraintDefCheck*>(c)) {
          // A check can have a minimum, a maximum or both; a null limit means there is none and
          // writes nothing. Constraints of other kinds fall through both casts and are left out
          // here.
          if (platform::UpperCaseWide(check->ColumnName) != upper) continue;
          if (!check->MinValue->IsNull()) text += u" " + Word(rwMINVALUE) + u" " + DVESQLValueText(*check->MinValue);
          if (!check->MaxValue->IsNull()) text += u" " + Word(rwMAXVALUE) + u" " + DVESQLValueText(*check->MaxValue);
        }
      }
    }
    return text;
  }

  // Gives the words after ON DELETE or ON UPDATE. The default action has no words, so ForeignKeys
  // leaves out the whole clause for it.
  static std::u16string Action(TDVEConstraintForeignKeyAction action) {
    switch (action) {
      case cfkaCascade:
        return Word(rwCASCADE);
      case cfkaSetNull:
        return Word(rwSET) + u" " + Word(rwNULL);
      case cfkaSetDefault:
        return Word(rwSET) + u" " + Word(rwDEFAULT);
      case cfkaNoAction:
        return Word(rwNO) + u" " + Word(rwACTION);
      default:
        return {};
    }
  }

  // Each foreign key becomes an ALTER TABLE statement of its own, joined to the earlier ones by a
  // line break. Matching and actions are written only where they differ from the default.
  void ForeignKeys(std::u16string& foreignKeys) const {
    const TDVEConstraintDefs* constraints = FCursor.ConstraintDefs.get();
    if (!constraints) return;
    for (int32_t i = 0; i < constraints->GetCount(); ++i) {
      const TDVEConstraintDef* c = constraints->GetDef(i);
      if (c->ConstraintType() != ctFK) continue;
      // The static cast rests on the type check just above; keep the two together.
      const auto& key = static_cast<const TDVEConstraintDefForeignKey&>(*c);
      std::u16string text =
          Words({rwALTER, rwTABLE}) + FName + u" " + Words({rwADD, rwFOREIGN, rwKEY}) + Name(key.Name()) + u" (";
      for (size_t k = 0; k < key.Columns.size(); ++k) {
        if (k > 0) text += u", ";
        text += Name(key.Columns[k].ColumnName);
      }
      text += u") " + Word(rwREFERENCES) + u" " + Name(key.ReferencedTableName) + u" ";
      if (key.MatchType == cfkmtFull) text += Words({rwMATCH, rwFULL});
      if (key.MatchType == cfkmtPartial) text += Words({rwMATCH, rwPARTIAL});
      if (key.DeleteAction != cfkaDefault) text += Words({rwON, rwDELETE}) + Action(key.DeleteAction);
      if (key.UpdateAction != cfkaDefault) text += u" " + Words({rwON, rwUPDATE}) + Action(key.UpdateAction);
      Join(foreignKeys, text + u";");
    }
  }

  // Writes the secondary indexes, each as an optional DROP followed by its CREATE. Every statement
  // ends with its own line break, so they can simply be appended.
  void Indexes(std::u16string& result) const {
    const TDVEIndexDefs* indexes = FCursor.IndexDefs.get();
    if (!indexes) return;
    for (int32_t i = 0; i < indexes->GetCount(); ++i) {
      const TDVEIndexDef& index = *indexes->GetDef(i);
      // Already written as part of CREATE TABLE.
      if (index.Primary) continue;
      const std::u16string name = Name(index.Name());
      if (FChoices.AddDropIndexCommand)
        result += Words({rwDROP, rwINDEX, rwIF, rwEXISTS}) + FName + u"." + name + u";" + std::u16string(kCRLF);
      result += Word(rwCREATE) + u" " + (index.Unique ? Word(rwUNIQUE) + u" " : std::u16string()) + Word(rwINDEX) +
                u" " + name + u" " + Word(rwON) + u" " + FName + u" (" + std::u16string(kCRLF);
      for (int32_t c = 0; c < index.ColumnCount(); ++c) {
        if (c > 0) result += u"," + std::u16string(kCRLF);
        result += u"\t" + IndexColumn(index.GetIndexColumn(c));
      }
      result += std::u16string(kCRLF) + u");" + std::u16string(kCRLF);
    }
  }

  // The record buffer and the position come back on every path.
  class TSavedRecord {
   public:
    // Gives the cursor a buffer of its own for the scan, so that reading rows does not overwrite
    // the record the cursor's user is on.
    explicit TSavedRecord(TDVECursor& cursor)
        : FCursor(cursor), FPosition(cursor.SavePosition()), FBuffer(cursor.CurrentRecordBuffer) {
      FFresh = cursor.AllocateRecordBuffer();
      cursor.CurrentRecordBuffer = FFresh;
    }
    ~TSavedRecord() {
      // The old buffer goes back before the fresh one is freed, so the cursor does not point to
      // freed memory. The position is restored before it is freed, because restoring still needs
      // it.
      FCursor.CurrentRecordBuffer = FBuffer;
      DVECleanUpInDestructor([&] { FCursor.FreeRecordBuffer(FFresh); });
      DVECleanUpInDestructor([&] { FCursor.RestorePosition(FPosition); });
      DVECleanUpInDestructor([&] { FCursor.FreePosition(FPosition); });
    }
    // A copy would free the same buffer and position a second time.
    TSavedRecord(const TSavedRecord&) = delete;
    TSavedRecord& operator=(const TSavedRecord&) = delete;

   private:
    TDVECursor& FCursor;
    void* FPosition;
    uint8_t* FBuffer;
    uint8_t* FFresh = nullptr;
  };

  // Writes one INSERT per row by scanning the table from the start. Rows that fail to read are
  // skipped by number, within limits; failures while taking a field's value are not caught here
  // and end the export.
  void Data(std::u16string& result) const {
    const TDVEFieldDefs& fields = *FCursor.FieldDefs;
    bool hasBLOBs = false;
    for (int32_t i = 0; i < fields.GetCount(); ++i)
      hasBLOBs = hasBLOBs || IsBLOBKind(fields.GetDef(i)->AdvancedFieldType);
    std::u16string columns;
    // Leaving out BLOB fields gives fewer values than the table has columns, so the INSERT must
    // then name the columns. Otherwise the list stays empty and the values go by field order, the
    // same order as in CREATE TABLE.
    if (hasBLOBs && !FChoices.ExportBLOBFields) {
      for (int32_t i = 0; i < fields.GetCount(); ++i) {
        const TDVEFieldDef& f = *fields.GetDef(i);
        if (IsBLOBKind(f.AdvancedFieldType)) continue;
        if (!columns.empty()) columns += u", ";
        columns += Name(f.Name());
      }
      columns = u"(" + columns + u") ";
    }
    // The same for every row, so it is built once before the scan.
    const std::u16string head =
        Words({rwINSERT, rwINTO}) + FName + u" " + columns + Word(rwVALUES) + u" (" + std::u16string(kCRLF);
    TSavedRecord saved(FCursor);
    FCursor.ClearBLOBStreams(false);
    // The first read below asks for the next record, so the cursor has to stand before the first
    // row here.
    FCursor.InternalFirst();
    TDVEVariant value;
    // A row that cannot be read is passed over: the scan goes on at the
    // position after it (the rows left out are counted by the caller).
    constexpr int32_t kFailedRun = 16;
    const int64_t count = FCursor.GetRecordCount();
    int64_t position = 0;
    // True when SetRecNo has just put the cursor on a row: that row is then read as the current
    // one, as asking for the next would pass over it.
    bool jumped = false;
    for (int32_t failed = 0;;) {
      TDVEGetRecordResult read = grrError;
      try {
        read = FCursor.GetRecordBuffer(jumped ? grmCurrent : grmNext);
      } catch (const std::exception&) {
        read = grrError;
      }
      // Keeps position at the number of the row just tried. After a jump it already has that
      // number, so it is not raised again.
      if (!jumped) ++position;
      jumped = false;
      if (read == grrEOF || read == grrBOF) break;
      if (read != grrOK) {
        // failed counts failures in a row and goes back to 0 after a good read: 16 are passed over
        // and the 17th ends the scan. A failure at the last row ends it too, as there is nothing
        // behind it to jump to.
        if (++failed > kFailedRun || position >= count) break;
        try {
          // If row 3 fails, position is 3 and the cursor is sent to row 4, which the next turn
          // reads as current. When even the jump fails, the scan stops with the rows written so
          // far.
          FCursor.SetRecNo(++position);
        } catch (const std::exception&) {
          break;
        }
        jumped = true;
        continue;
      }
      failed = 0;
      DVEProcessMessagesIfDue();
      // The row is collected here and appended to result only when complete, so an error in one of
      // its fields leaves no half-written INSERT behind.
      std::u16string lines;
      for (int32_t i = 0; i < fields.GetCount(); ++i) {
        const bool blob = IsBLOBKind(fields.GetDef(i)->AdvancedFieldType);
        // Must skip exactly the fields missing from the column list above, or values and columns
        // would no longer match.
        if (blob && !FChoices.ExportBLOBFields) continue;
        if (!lines.empty()) lines += u"," + std::u16string(kCRLF);
        FCursor.GetFieldValue(value, i, true, true);
        // A wide text of 4 bytes arrives with 6, and 2 are taken off; a BLOB of 10 bytes arrives
        // with 11, and 1 is taken off.
        lines += u"\t" + (blob ? BLOBText(value, value.DataType() == bftWideClob ? 2 : 1) : DVESQLValueText(value));
      }
      result += head + lines + std::u16string(kCRLF) + u");" + std::u16string(kCRLF);
    }
  }

  TDVECursor& FCursor;
  const TDVESQLExportChoices& FChoices;
  std::u16string FName;
};

}  // namespace

std::u16string DVESQLValueText(const TDVEVariant& v) {
  // Null is tested before the type, so a null of any type gives NULL and the conversions below get
  // real values only.
  if (v.IsNull()) return Word(rwNULL);
  const TDVEBaseFieldType type = v.DataType();
  if (v.IsStringDataType() || v.IsWideStringDataType()) return Quoted(v.AsWideString());
  if (v.IsDateTimeDataType()) return DateTimeText(v);
  switch (type) {
    case bftBlob:
    case bftClob:
    case bftWideClob:
    case bftBytes:  // bytes have no text of their own
      // Values that come this way are taken as having no terminator, so all their bytes are
      // encoded. Data calls BLOBText itself for the BLOB fields it reads from the cursor.
      return BLOBText(v, 0);
    case bftVarBytes:  // its bytes, without the stored length and padding
      // The length is stored in front of the bytes, so the data starts after it and the count
      // comes from it, not from the size of the whole value.
      return BytesText(v.PData() + kDVEVarBytesLengthSize, DVEVarBytesLength(v.PData(), v.DataSize()));
    case bftSingle:
      // Each float type is read with its own accessor, so that FloatText checks the digits against
      // that precision.
      return FloatText(v.AsSingle());
    case bftDouble:
      return FloatText(v.AsDouble());
    case bftExtended:
      return FloatText(v.AsExtended());
    case bftCurrency:
      return platform::CurrToStr(v.AsCurrency(), PointSettings());
    default:
      return v.AsWideString();
  }
}

void DVEExportObjectToSQL(TDVECursor& cursor, std::u16string& result, std::u16string& foreignKeys,
                          const TDVESQLExportChoices& choices) {
  // The exporter lives only for this call, so the references it holds stay valid; what was
  // appended before an exception stays in the two strings.
  TObjectExport(cursor, choices).Run(result, foreignKeys);
}

}  // namespace dve
