# The libFuzzer targets: fuzz_<name> from fuzz/<name>.cc, built with the
# flags of cmake/sanitize.cmake when TARVOLIN_FUZZ is on.
if(TARVOLIN_FUZZ)
  add_library(tarvolin_fuzz_drive STATIC fuzz/fuzz_drive.cc)
  target_link_libraries(tarvolin_fuzz_drive PUBLIC tarvolin_core)
  file(GLOB fuzz_sources CONFIGURE_DEPENDS fuzz/*.cc)
  list(FILTER fuzz_sources EXCLUDE REGEX "/fuzz_drive\\.cc$")
  foreach(source ${fuzz_sources})
    get_filename_component(name ${source} NAME_WE)
    add_executable(fuzz_${name} ${source})
    target_link_libraries(fuzz_${name} PRIVATE tarvolin_fuzz_drive)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  endforeach()
endif()
