// The reminder files that dovra writes for dovra_bg: one file per write,
// "dvbg - <kind> - <yyyymmddhhnnss>.txt", UTF-16 little-endian with a
// byte-order mark, every line ended by CR LF. A file is framed by
// "A. Begin" and "Z. End"; start data is keyed lines, the other kinds a
// count, a start line, one row a line and an end line. Writer and readers
// share these names so that the two programs cannot drift apart.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dovra::reminder {

enum class Kind : uint8_t { Strt, Todo, Docs, Peop, Book, Plan, Medc };
// The order in which the background program reads them.
inline constexpr std::array<Kind, 7> kReadOrder = {Kind::Strt, Kind::Todo, Kind::Docs, Kind::Peop,
                                                   Kind::Book, Kind::Plan, Kind::Medc};
// "strt", "todo", "docs", "peop", "book", "plan", "medc".
std::u16string_view KindName(Kind kind);

inline constexpr std::u16string_view kFilePrefix = u"dvbg - ";
inline constexpr std::u16string_view kFileSuffix = u".txt";
// "dvbg - " + kind + " - " + stamp + ".txt".
std::u16string FileName(Kind kind, std::u16string_view stamp);
// Whether a file name is one of kind: "dvbg - " and the kind at its start
// and ".txt" at its end, as the readers list them.
bool IsFileOf(Kind kind, std::u16string_view name);

// Frame lines and the markers the readers look for at the start of a line.
inline constexpr std::u16string_view kBegin = u"A. Begin";
inline constexpr std::u16string_view kProgramLine = u"B. dovra background";
inline constexpr std::u16string_view kEnd = u"Z. End";
inline constexpr std::u16string_view kStampKey = u"D. ";
inline constexpr std::u16string_view kCountKey = u"E. ";
inline constexpr std::u16string_view kMedWordKey = u"F. ";
inline constexpr std::u16string_view kRowsStartMarker = u"F. -----";
inline constexpr std::u16string_view kMedcRowsStartMarker = u"G. -----";
inline constexpr std::u16string_view kRowsEndMarker = u"Y. -----";
// "C. " + kind.
std::u16string KindLine(Kind kind);
// "F. " and 29 hyphens ("G. " for medication), and "Y. " and 30 hyphens.
std::u16string RowsStartLine(Kind kind);
std::u16string RowsEndLine();

// Start-data keys, in the order of the file. The values of "H" and "I" begin
// with "peop : " and "todo : ".
inline constexpr std::array<std::u16string_view, 63> kStartKeys = {
    u"D",  u"E",  u"F",  u"G",  u"H",  u"I",  u"J",  u"K",  u"L",  u"M",  u"N",  u"O",  u"P",  u"Q",  u"R",  u"S",
    u"T",  u"U",  u"V",  u"W",  u"X",  u"AA", u"AB", u"AC", u"AD", u"AE", u"AF", u"AG", u"AH", u"AI", u"AJ", u"AK",
    u"AZ", u"BA", u"BB", u"BC", u"BD", u"BE", u"BF", u"BG", u"BH", u"BI", u"BJ", u"BK", u"BL", u"CA", u"DA", u"DB",
    u"DC", u"DD", u"DE", u"DF", u"DG", u"EA", u"EB", u"EC", u"ED", u"EE", u"FA", u"FB", u"FC", u"FD", u"GA"};
inline constexpr std::u16string_view kPeopSignalPrefix = u"H. peop : ";
inline constexpr std::u16string_view kTodoSignalPrefix = u"I. todo : ";
// key + ". " + value.
std::u16string StartLine(std::u16string_view key, std::u16string_view value);

// A detail row: nine fields between the markers "/*1*/" to "/*10*/".
inline constexpr int kFieldCount = 9;
using Fields = std::array<std::u16string, kFieldCount>;
// "/*n*/".
std::u16string FieldMarker(int n);
// number + ". /*1*/" + field 1 + "/*2*/" ... + field 9 + "/*10*/". A field
// cannot hold a marker or break the line: "/*" is written "/ *" and each
// CR and LF a blank.
std::u16string EncodeRow(int number, const Fields& fields);
// Field j is the text between the first "/*j*/" and the first "/*j+1*/";
// false when a marker is missing or the second stands before the first.
bool DecodeRow(std::u16string_view line, Fields& fields);

// The whole file: the frame around the body lines.
std::vector<std::u16string> StartFileLines(const std::vector<std::u16string>& keyedLines);
// "D." stamp, "E." count, the start line (medication: "F." + medWord
// first), the rows numbered from 1, the end line.
std::vector<std::u16string> DetailFileLines(Kind kind, std::u16string_view stamp, const std::vector<Fields>& rows,
                                            std::u16string_view medWord = {});
// The bytes on disk: the mark, then each line and CR LF, UTF-16LE.
std::string EncodeFile(const std::vector<std::u16string>& lines);
// The lines of a file's bytes; false with a reason when the bytes are not
// UTF-16LE text with its mark (no mark, an odd length, a broken surrogate
// pair, a zero character).
bool DecodeFile(std::string_view bytes, std::vector<std::u16string>& lines, std::string& reason);

// "yyyymmddhhnnss" of a date-time (days since 1899-12-30), seconds cut.
std::u16string Stamp(double dateTime);
// The date-time of 14 digits of a valid date and time, or of 8 digits of a
// valid date (midnight); false for anything else.
bool ParseStamp(std::u16string_view text, double& dateTime);

}  // namespace dovra::reminder
