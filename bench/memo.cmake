# The memo box: start-up, a 10 MB text loaded, converted and shown (and the conversion command
# alone beside one walk over the same bytes), and a 50 MB line.
if(TARGET gbui)
  add_executable(bench_memo ${CMAKE_CURRENT_LIST_DIR}/bench_memo.cpp)
  target_link_libraries(bench_memo PRIVATE gbui benchmark::benchmark)
endif()
