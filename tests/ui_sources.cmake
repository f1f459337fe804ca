# The window's sources and destinations: loading files, the file dialogs, the two choice groups
# (offscreen), and the clipboard and the selection clipboard with other programs on a real X
# server.
if(TARGET gbui)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

  add_executable(test_sources ${CMAKE_CURRENT_LIST_DIR}/test_sources.cpp)
  target_link_libraries(test_sources PRIVATE gbui Qt6::Test GTest::gtest)
  gtest_discover_tests(test_sources TEST_PREFIX "sources." DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)

  add_executable(sources_clip_driver ${CMAKE_CURRENT_LIST_DIR}/sources_clip_driver.cpp)
  target_link_libraries(sources_clip_driver PRIVATE gbui)
  add_test(NAME sources.clipboard_x11
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/test_clipboard_x11.py
                   $<TARGET_FILE:sources_clip_driver>)
  set_tests_properties(sources.clipboard_x11 PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

  # The selection clipboard (PRIMARY): selecting in either box offers it, a middle click in the
  # input box pastes it, with real pointer events (xdotool).
  add_executable(selection_x11_driver ${CMAKE_CURRENT_LIST_DIR}/selection_x11_driver.cpp)
  target_link_libraries(selection_x11_driver PRIVATE gbui Qt6::Test)
  add_test(NAME sources.selection_x11
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/test_clipboard_x11.py
                   --selection $<TARGET_FILE:selection_x11_driver>)
  set_tests_properties(sources.selection_x11 PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120
                       RUN_SERIAL TRUE)
endif()
