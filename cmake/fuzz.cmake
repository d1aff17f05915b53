# The libFuzzer targets: fuzz_<name> from fuzz/<name>.cc, built with the
# flags of cmake/sanitize.cmake when TARVOLIN_FUZZ is on.
if(TARVOLIN_FUZZ)
  add_library(tarvolin_fuzz_drive STATIC fuzz/fuzz_drive.cc tests/temp_drive.cc)
  target_include_directories(tarvolin_fuzz_drive PUBLIC tests)
  target_link_libraries(tarvolin_fuzz_drive PUBLIC tarvolin_core)
  # Each with its seed corpus in fuzz/corpus/<name>/.
  foreach(name config list_file offline paths wildcard)
    add_executable(fuzz_${name} fuzz/${name}.cc)
    target_link_libraries(fuzz_${name} PRIVATE tarvolin_fuzz_drive)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  endforeach()
endif()
