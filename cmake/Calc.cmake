# ---- korvane_calc: calc/; outside programs run as child processes, their outputs read by qc/ ----
file(GLOB KV_CALC_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/calc/*.cpp)
add_library(korvane_calc STATIC ${KV_CALC_SOURCES} ${KV_EMPTY_SOURCE})
target_compile_options(korvane_calc PRIVATE ${KV_WARNINGS})
target_link_libraries(korvane_calc PUBLIC korvane_qc korvane_model)
# The converter runs calculations.
target_link_libraries(korvane_io PUBLIC korvane_calc)

if(KV_TESTS)
  kv_add_tests(calc unit "korvane_calc;GTest::gtest_main")
endif()
if(KV_BENCH)
  file(GLOB KV_CALC_BENCHES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/calc*.cpp)
  foreach(src ${KV_CALC_BENCHES})
    get_filename_component(name ${src} NAME_WE)
    if(TARGET bench_${name})
      target_link_libraries(bench_${name} PRIVATE korvane_calc)
    endif()
  endforeach()
endif()

# The converter's calculations, through the executable.
if(KV_TESTS AND KV_APP)
  add_test(NAME app_calc_cli COMMAND ${CMAKE_SOURCE_DIR}/tests/calc/cli.sh $<TARGET_FILE:korvane>)
  set_tests_properties(app_calc_cli PROPERTIES LABELS unit TIMEOUT 600)
endif()

# The fuzz target of xtb's outputs.
if(KV_FUZZ AND TARGET fuzz_calc_xtb_output)
  target_link_libraries(fuzz_calc_xtb_output PRIVATE korvane_calc)
endif()
