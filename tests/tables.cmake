# Content of the code tables: the compiled-in blocks, the committed files checked against the
# codecs, and the generator regenerating the committed files byte for byte (skipped unless the
# source packages are at the versions tools/tables/sources.tsv names).
add_executable(test_tables ${CMAKE_CURRENT_SOURCE_DIR}/test_tables.cpp)
target_link_libraries(test_tables PRIVATE gbconv GTest::gtest_main)
gtest_discover_tests(test_tables TEST_PREFIX "tables." DISCOVERY_TIMEOUT 30)

add_test(NAME tables.same_characters
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/check_tables.py same
                 ${PROJECT_SOURCE_DIR}/resources)
add_test(NAME tables.regenerate
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/check_tables.py regenerate
                 ${PROJECT_SOURCE_DIR}/resources ${PROJECT_SOURCE_DIR}/tools/gen_tables.py)
add_test(NAME tables.regenerate_superset
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/check_tables.py regenerate
                 ${PROJECT_SOURCE_DIR}/resources ${PROJECT_SOURCE_DIR}/tools/gen_gbk_tables.py
                 GBKTOBIG.bin BIGTOGBK.bin)
set_tests_properties(tables.regenerate tables.regenerate_superset PROPERTIES SKIP_RETURN_CODE 77)
# check_tables.py reads the tables through tools/gbtools.
set_tests_properties(tables.same_characters tables.regenerate tables.regenerate_superset
                     PROPERTIES
                     ENVIRONMENT PYTHONPATH=${PROJECT_SOURCE_DIR}/tools)
