# The layering check's rules as a table of cases: each case is a tree of one
# file with one include, and whether the check must refuse it. Run as
#   cmake -DCHECKER=<CheckLayers.cmake> -DWORK_DIR=<scratch folder> -P CheckLayersTest.cmake
cmake_minimum_required(VERSION 3.25)

# file | included name | ok or refused
set(cases
    "platform/rtl/Format.cpp|platform/os/Clock.h|ok"
    "platform/rtl/Format.cpp|engine/foundation/DVEBase.h|refused"
    "platform/os/Files.cpp|platform/vcl/Widgets.h|refused"
    "platform/db/FieldType.h|platform/vcl/Widgets.h|refused"
    "platform/vcl/Widgets.cpp|platform/rtl/Format.h|ok"
    "engine/foundation/DVEBase.h|platform/rtl/Format.h|ok"
    "engine/foundation/DVEBase.h|engine/storage/DVECache.h|refused"
    "engine/foundation/tests/BaseTest.cpp|engine/storage/DVECache.h|ok"
    "engine/storage/DVECache.h|engine/storage/tests/support/TransactionalTables.h|refused"
    "platform/dbctrls/DBGrids.h|platform/vcl/Grids.h|ok"
    "platform/dbctrls/DBGrids.h|platform/db/DataSet.h|ok"
    "platform/dbctrls/DBGrids.cpp|engine/components/DVETable.h|refused"
    "platform/vcl/Grids.h|platform/dbctrls/DBGrids.h|refused"
    "platform/db/DataSet.h|platform/dbctrls/DBGrids.h|refused"
    "platform/pack/GlowNavigator.h|platform/dbctrls/DBCtrls.h|ok"
    "platform/dbctrls/DBCtrls.h|platform/pack/GlowNavigator.h|refused"
    "platform/vcl/Controls.h|platform/pack/GlowNavigator.h|refused"
    "platform/dbctrls/tests/DBGridTest.cpp|engine/components/DVETable.h|ok"
    "platform/dbctrls/tests/DBGridTest.cpp|engine/sql/tests/support/SQLRig.h|ok"
    "app/books/tests/BooksTest.cpp|platform/dbctrls/DBGrids.h|ok"
    "app/pictures/tests/PicturesTest.cpp|container/CFSUtil.h|refused"
    "app/maintenance/MaintenanceFiles.cpp|container/CFSCheck.h|ok"
    "engine/storage/DVECache.h|engine/foundation/DVEBase.h|ok"
    "engine/storage/DVETableData.h|engine/sql/DVESQLExpression.h|refused"
    "engine/storage/DVETableData.h|engine/components/DVETable.h|refused"
    "engine/sql/DVESQLExpression.h|engine/components/DVETable.h|ok"
    "engine/components/DVETable.h|engine/sql/DVESQLExpression.h|ok"
    "engine/components/DVEDefConversions.h|engine/storage/DVEMain.h|ok"
    "engine/components/tests/DefConversionsTest.cpp|engine/foundation/tests/support/ExpectDVEError.h|ok"
    "engine/components/DVEDefConversions.h|app/shell/MainWindow.h|refused"
    "engine/sql/DVESQLExpression.h|app/shell/MainWindow.h|refused"
    "app/shell/MainWindow.h|engine/components/DVETable.h|ok"
    "background/Reminders.cpp|app/shell/MainWindow.h|ok"
    "app/system/MainWindowServices.h|engine/components/DVETable.h|ok"
    "app/system/MainWindowServices.h|data/Product.h|ok"
    "app/system/MainWindowServices.h|platform/vcl/Forms.h|ok"
    "app/system/MainWindowServices.h|app/shell/MainWindow.h|refused"
    "app/system/tests/TextsTest.cpp|app/startup/Entry.h|ok"
    "app/system/tests/TextsTest.cpp|tools/dvfixture/Fixture.h|refused"
    "app/shell/MainWindow.h|app/system/MainWindowServices.h|ok"
    "app/shell/MainWindow.h|app/overview/Alerts.h|refused"
    "app/overview/Alerts.h|app/shell/MainWindow.h|ok"
    "app/modules/books/hv9100.h|app/shell/ModulePanel.h|ok"
    "app/modules/books/hv9100.h|app/startup/Entry.h|refused"
    "app/startup/Entry.cpp|app/modules/books/hv9100.h|ok"
    "app/startup/Entry.cpp|tools/dvfixture/Fixture.h|refused"
    "data/TextCatalogues.cpp|engine/components/DVETable.h|ok"
    "data/TextCatalogues.cpp|app/shell/MainWindow.h|refused"
    "app/shell/MainWindow.h|data/Languages.h|ok"
    "engine/components/DVEDatabase.cpp|data/DatabaseKey.h|refused"
    "data/tests/KeyTest.cpp|tools/dvmaster/MasterBuild.h|refused"
    "platform/dbctrls/tests/DBGridTest.cpp|bench/EngineBenchMain.h|refused"
    "bench/DataGridBench.cpp|platform/dbctrls/tests/support/PeopleDatabase.h|ok"
    "tools/dvmaster/MasterBuild.cpp|data/IndexStatements.h|ok"
    "data/ComponentList.cpp|container/CFSUtil.h|refused"
    "engine/storage/DVECache.h|container/CFSUtil.h|refused"
    "app/pictures/Pictures.cpp|container/CFSUtil.h|refused"
    "app/modules/books/hv9100.cpp|container/CFSUtil.h|refused"
    "app/system/Pictures.cpp|container/ContainerFileSystem.h|ok"
    "app/system/tests/PicturesTest.cpp|container/ContainerFileSystem.h|ok"
    "app/startup/OpenDatabases.cpp|container/ContainerFileSystem.h|ok"
    "tools/cfstool/Main.cpp|container/CFSUtil.h|ok"
    "bench/ContainerBench.cpp|container/CFSUtil.h|ok"
    "container/CFSUtil.h|engine/foundation/DVEChecksums.h|ok"
    "container/CFSUtil.h|platform/rtl/Format.h|ok"
    "container/CFSUtil.h|engine/storage/DVECache.h|refused"
    "container/CFSUtil.h|engine/sql/DVESQLExpression.h|refused"
    "container/tests/UtilTest.cpp|container/CFSUtil.h|ok"
    "app/mediatags/Id3Tags.cpp|app/system/SystemUtilities.h|ok"
    "app/system/SystemUtilities.cpp|app/mediatags/Id3Tags.h|ok"
    "app/mediatags/Id3Tags.cpp|platform/rtl/Encoding.h|ok"
    "app/mediatags/Id3Tags.cpp|app/shell/ModulePanel.h|refused"
    "app/mediatags/Id3Tags.cpp|app/modules/books/hv9100.h|refused"
    "app/mediatags/Id3Tags.cpp|platform/vcl/Forms.h|refused"
    "app/modules/books/hv1110.cpp|app/mediatags/Id3Tags.h|ok"
    "app/imports/BookImport.cpp|app/modules/books/hv9100.h|ok"
    "app/imports/BookImport.cpp|app/mediatags/Id3Tags.h|ok"
    "app/imports/BookImport.cpp|app/startup/Entry.h|refused"
    "app/modules/books/hv9100.cpp|app/imports/BookImport.h|refused"
    "app/overview/Alerts.cpp|app/imports/BookImport.h|refused"
    "app/startup/Entry.cpp|app/imports/BookImport.h|ok"
    "app/reports/Reports.cpp|app/modules/books/hv9100.h|ok"
    "app/internet/Favourites.cpp|app/maintenance/Repair.h|ok"
    "app/maintenance/Repair.cpp|app/imports/BookImport.h|refused"
    "app/reports/Reports.cpp|app/startup/Entry.h|refused"
    "app/imports/tests/ImportTest.cpp|app/startup/tests/StartTesting.h|ok"
    "platform/report/Report.cpp|platform/pack/GlowNavigator.h|ok"
    "platform/report/Report.cpp|platform/dbctrls/DBGrids.h|ok"
    "platform/report/Report.cpp|engine/foundation/DVEBase.h|refused"
    "platform/pack/GlowNavigator.cpp|platform/report/Report.h|ok"
    "platform/dbctrls/DBGrids.cpp|platform/report/Report.h|refused"
    "platform/vcl/Forms.cpp|platform/report/Report.h|refused"
    "platform/os/Files.cpp|platform/report/Report.h|refused"
    "platform/contacts/VCard.cpp|platform/os/Files.h|ok"
    "platform/contacts/VCard.cpp|platform/rtl/Encoding.h|ok"
    "platform/contacts/VCard.cpp|platform/vcl/Widgets.h|refused"
    "platform/contacts/VCard.cpp|engine/foundation/DVEBase.h|refused"
    "platform/os/Files.cpp|platform/contacts/VCard.h|ok"
    "app/modules/people/hv1215.cpp|platform/contacts/VCard.h|ok"
    "tools/dvfiles/Main.cpp|app/modules/calendar/PlanCalendarFiles.h|ok"
    "tools/dvfiles/Main.cpp|app/imports/BookImport.h|ok"
    "tools/dvetool/Main.cpp|engine/storage/DVECache.h|ok"
    "engine/foundation/tests/BaseTest.cpp|support/ExpectDVEError.h|ok")

set(failures 0)
set(n 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 source)
  list(GET fields 1 included)
  list(GET fields 2 expected)
  set(tree "${WORK_DIR}/case${n}")
  math(EXPR n "${n} + 1")
  file(REMOVE_RECURSE "${tree}")
  file(WRITE "${tree}/${source}" "#include \"${included}\"\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${tree}" -P "${CHECKER}" RESULT_VARIABLE rc
                  OUTPUT_QUIET ERROR_QUIET)
  file(REMOVE_RECURSE "${tree}")
  if(rc EQUAL 0)
    set(got ok)
  else()
    set(got refused)
  endif()
  if(NOT got STREQUAL expected)
    message(NOTICE "layering rules: ${source} including ${included}: expected ${expected}, got ${got}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "layering rules: ${failures} of ${n} cases wrong")
endif()
