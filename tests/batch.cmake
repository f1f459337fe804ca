# gbbig on many files at once (-i, -d, -r): tests/test_batch.py drives the built executable.
if(TARGET gbbig)
  foreach(group Forms Failures Progress Signals)
    add_test(NAME batch.${group}
             COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/test_batch.py
                     --gbbig $<TARGET_FILE:gbbig> ${group})
  endforeach()
endif()

# As root over trees that another user may write: the races made real by a library that holds
# gbbig at a chosen opening (tests/hold_open.c), the kernel's protections, access kept.
if(TARGET gbbig)
  add_library(gbbig_hold_open MODULE ${CMAKE_CURRENT_LIST_DIR}/hold_open.c)
  target_link_libraries(gbbig_hold_open PRIVATE ${CMAKE_DL_LIBS})
  foreach(group Races Protections Access Descriptors Answers)
    add_test(NAME shared_trees.${group}
             COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/test_shared_trees.py
                     --gbbig $<TARGET_FILE:gbbig> --hold $<TARGET_FILE:gbbig_hold_open>
                     ${group})
  endforeach()
endif()
