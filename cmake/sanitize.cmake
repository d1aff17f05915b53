# TARVOLIN_SANITIZE=ON builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer; any report ends the process with an error.
# TARVOLIN_FUZZ=ON (clang only) adds libFuzzer's coverage to the same flags.
option(TARVOLIN_SANITIZE "Build with AddressSanitizer and UBSan" OFF)
option(TARVOLIN_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)

if(TARVOLIN_SANITIZE OR TARVOLIN_FUZZ)
  set(tarvolin_sanitizers -fsanitize=address,undefined
      -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${tarvolin_sanitizers})
  add_link_options(${tarvolin_sanitizers})
endif()

if(TARVOLIN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TARVOLIN_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
