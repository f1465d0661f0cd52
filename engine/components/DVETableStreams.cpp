// The table component's saved streams and files, and the multi-table
// stream of the database component: a 32-bit signed count of tables, then
// that many table streams as the cursor writes them (each names its table).
#include "engine/components/DVETable.h"
#include "engine/foundation/DVENotAvailable.h"

namespace dve {

void TDVETable::SaveTableToStream(TDVEStream&, TCompressionAlgorithm, uint8_t, int32_t) {
  DVERaiseNotAvailableYet(u"TDVETable.SaveTableToStream");
}
void TDVETable::LoadTableFromStream(TDVEStream&) {
  DVERaiseNotAvailableYet(u"TDVETable.LoadTableFromStream");
}
void TDVETable::SaveTableToFile(const std::string&, TCompressionAlgorithm, uint8_t, int32_t, const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETable.SaveTableToFile");
}
void TDVETable::LoadTableFromFile(const std::string&, const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETable.LoadTableFromFile");
}
void TDVETable::SaveTablesToStream(TDVEWideStringList*, TDVEStream&, TCompressionAlgorithm, uint8_t, int32_t) {
  DVERaiseNotAvailableYet(u"TDVETable.SaveTablesToStream");
}
void TDVETable::SaveTablesToFile(TDVEWideStringList*, const std::string&, TCompressionAlgorithm, uint8_t, int32_t,
                                 const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETable.SaveTablesToFile");
}
void TDVETable::SaveAllTablesToStream(TDVEStream&, TCompressionAlgorithm, uint8_t, int32_t) {
  DVERaiseNotAvailableYet(u"TDVETable.SaveAllTablesToStream");
}
void TDVETable::SaveAllTablesToFile(const std::string&, TCompressionAlgorithm, uint8_t, int32_t,
                                    const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETable.SaveAllTablesToFile");
}
void TDVETable::LoadAllTablesFromStream(TDVEStream&) {
  DVERaiseNotAvailableYet(u"TDVETable.LoadAllTablesFromStream");
}
void TDVETable::LoadAllTablesFromFile(const std::string&, const std::u16string&) {
  DVERaiseNotAvailableYet(u"TDVETable.LoadAllTablesFromFile");
}

void TDVEDatabase::SaveTablesToStream(TDVEWideStringList*, TDVEStream&, TCompressionAlgorithm, uint8_t, int32_t) {
  DVERaiseNotAvailableYet(u"TDVEDatabase.SaveTablesToStream");
}
void TDVEDatabase::SaveAllTablesToStream(TDVEStream&, TCompressionAlgorithm, uint8_t, int32_t) {
  DVERaiseNotAvailableYet(u"TDVEDatabase.SaveAllTablesToStream");
}
void TDVEDatabase::LoadAllTablesFromStream(TDVEStream&) {
  DVERaiseNotAvailableYet(u"TDVEDatabase.LoadAllTablesFromStream");
}

}  // namespace dve
