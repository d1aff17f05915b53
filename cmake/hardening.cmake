# The hardening a distribution builds its programs with. Not with the
# sanitizers or the fuzzers, which bring their own runtime.
if(NOT TARVOLIN_SANITIZE AND NOT TARVOLIN_FUZZ)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection
                      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  if(NOT TARVOLIN_STATIC)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    include(CheckPIESupported)
    check_pie_supported()
  endif()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
  # No path of the build machine inside the programs.
  add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)
endif()
