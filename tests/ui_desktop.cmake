# The window on the desktop: offscreen with two screens (the primary one not at (0,0)), the
# message boxes and the Save dialog; under a real X server, the fixed size and place with
# xfwm4 and fluxbox (openbox: ui_window.cmake), the -iconic start, and a scale factor that
# makes the window larger than the screen.
if(TARGET gbui)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  add_executable(test_desktop ${CMAKE_CURRENT_LIST_DIR}/test_desktop.cpp)
  target_link_libraries(test_desktop PRIVATE gbui Qt6::Test GTest::gtest)
  target_compile_definitions(test_desktop PRIVATE
      GBBIG_TWO_SCREENS="${CMAKE_CURRENT_LIST_DIR}/offscreen_two_screens.json")
  gtest_discover_tests(test_desktop TEST_PREFIX "desktop." DISCOVERY_MODE PRE_TEST)

  foreach(run IN ITEMS "xfwm4" "fluxbox" "openbox;iconic" "xfwm4;iconic" "openbox;scaled"
                       "xfwm4;scaled" "fluxbox;scaled")
    string(REPLACE ";" "." name "${run}")
    add_test(NAME window.placement_x11.${name}
             COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/test_placement_x11.sh $<TARGET_FILE:gbbig-gui>
                     ${run})
    set_tests_properties(window.placement_x11.${name} PROPERTIES TIMEOUT 60
                         SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
  endforeach()
endif()
