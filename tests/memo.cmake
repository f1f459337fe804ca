# The memo box that keeps bytes (ui/memo_box.*, ui/view_codec.*) and its view tables.
if(TARGET gbui)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(test_memo_box ${CMAKE_CURRENT_LIST_DIR}/test_memo_box.cpp)
  target_link_libraries(test_memo_box PRIVATE gbui Qt6::Test GTest::gtest)
  gtest_discover_tests(test_memo_box TEST_PREFIX "memo."
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # The text model and the paste policy, without a widget.
  add_executable(test_memo_model ${CMAKE_CURRENT_LIST_DIR}/test_memo_model.cpp)
  target_link_libraries(test_memo_model PRIVATE gbui GTest::gtest_main)
  gtest_discover_tests(test_memo_model TEST_PREFIX "memo.")
endif()

add_test(NAME memo.view_tables_regenerate
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/test_view_tables.py
                 ${PROJECT_SOURCE_DIR})
