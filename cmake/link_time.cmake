# Link-time optimisation of the core and the module. Compiled file by file, every call from the
# binding layer into the core crosses object files, where g++ can neither inline it nor
# specialise it; compiled as one program, the small core functions on the main roads merge into
# their callers and code that no export reaches is left out. A request's construction and
# serialization then runs about 8% fewer instructions.
# Included before the core and the module are added, whose folders take the options set here.
include(CheckIPOSupported)
check_ipo_supported(RESULT ZQ_LTO_SUPPORTED OUTPUT ZQ_LTO_MESSAGE LANGUAGES CXX)
if(NOT ZQ_LTO_SUPPORTED)
  message(FATAL_ERROR "ZQ_LTO is on, but this compiler cannot optimise at link time: ${ZQ_LTO_MESSAGE}")
endif()

# CMake asks g++ for -flto=auto, which runs a job per core inside one link whatever job count
# the build was given. ZQ_LTO_JOBS bounds it; the object files record the option, so the tests
# and benchmarks that link the core take the same count.
if(NOT ZQ_LTO_JOBS MATCHES "^(auto|[1-9][0-9]*)$")
  message(FATAL_ERROR "ZQ_LTO_JOBS must be a positive number of jobs or auto, not '${ZQ_LTO_JOBS}'")
endif()
list(TRANSFORM CMAKE_CXX_COMPILE_OPTIONS_IPO REPLACE "^-flto=auto$" "-flto=${ZQ_LTO_JOBS}")

cmake_language(DEFER CALL set_property TARGET zqcore zqobjects PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)

if(ZQ_BUILD_TESTS AND CMAKE_GENERATOR STREQUAL "Ninja")
  set(ZQ_LTO_BUILDS ${CMAKE_BINARY_DIR})
  if(ZQ_PGO AND NOT ZQ_PROFILE_GENERATE)
    list(APPEND ZQ_LTO_BUILDS ${CMAKE_BINARY_DIR}/profile)  # the instrumented build
  endif()
  add_test(NAME lto_jobs COMMAND ${CMAKE_COMMAND} -DJOBS=${ZQ_LTO_JOBS} "-DBUILDS=${ZQ_LTO_BUILDS}"
                                 -P ${CMAKE_CURRENT_LIST_DIR}/check_lto_jobs.cmake)
endif()
