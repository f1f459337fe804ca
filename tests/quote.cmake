# How names are quoted in messages and on a terminal (system/quote).
add_executable(gbbig_quote_tests ${CMAKE_CURRENT_LIST_DIR}/test_quote.cpp)
target_link_libraries(gbbig_quote_tests PRIVATE gbsys GTest::gtest_main)
gtest_discover_tests(gbbig_quote_tests TEST_PREFIX "quote." DISCOVERY_TIMEOUT 60)
