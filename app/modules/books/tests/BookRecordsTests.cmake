# The book record forms' rules and writes (included from the module's
# CMakeLists.txt).
if(NOT DOVRA_BUILD_TESTS)
  return()
endif()

dovra_add_test(book_rules_test SOURCES tests/BookRulesTest.cpp DEPS dovra_book_records GTest::gtest_main)
add_library(dovra_book_records_testing STATIC tests/BookRecordsTesting.cpp)
target_link_libraries(dovra_book_records_testing PUBLIC dovra_book_records dovra_system_testing)
dovra_add_test(book_save_test SOURCES tests/BookSaveTest.cpp DEPS dovra_book_records_testing)
dovra_add_test(book_lookup_test TIMEOUT 120 SOURCES tests/BookLookUpTest.cpp
               DEPS dovra_book_records_testing dovra_net_loopback)
dovra_add_test(book_entry_forms_test LABELS screens SOURCES tests/BookEntryFormsTest.cpp DEPS dovra_book_records_testing)
dovra_add_test(book_record_forms_test LABELS screens SOURCES tests/BookRecordFormsTest.cpp DEPS dovra_book_records_testing)
