# The main window: offscreen Qt tests, and the fixed size and place under a real X server.
if(TARGET gbui)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(gbbig_window_tests ${CMAKE_CURRENT_LIST_DIR}/test_window.cpp)
  target_link_libraries(gbbig_window_tests PRIVATE gbui Qt6::Test GTest::gtest)
  gtest_discover_tests(gbbig_window_tests TEST_PREFIX "window."
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" DISCOVERY_TIMEOUT 60)

  add_test(NAME window.placement_x11
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/test_placement_x11.sh $<TARGET_FILE:gbbig-gui>)
  set_tests_properties(window.placement_x11 PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77
                       RUN_SERIAL TRUE)
endif()
