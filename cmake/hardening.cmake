# The hardening a distribution builds its programs with. Not with the
# sanitizers or the fuzzers, which bring their own runtime.
if(NOT TARVOLIN_SANITIZE AND NOT TARVOLIN_FUZZ)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection
                      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  # A position-independent executable, its libraries compiled as part of
  # it (-fPIE, not the -fPIC of a shared library), so that the compiler may
  # inline across their functions: 1.9% fewer instructions, 1.6% less CPU
  # time (bench/results.md).
  if(NOT TARVOLIN_STATIC)
    add_compile_options(-fPIE)
    add_link_options(-pie)
  endif()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
  # No path of the build machine inside the programs.
  add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)
endif()
