# Test: every -flto= that the generated builds pass to g++ asks for ZQ_LTO_JOBS jobs, the link of
# the module included. Reads the build.ninja of each folder in BUILDS; builds nothing.
#   cmake -DJOBS=<ZQ_LTO_JOBS> -DBUILDS=<folder>[;<folder>...] -P check_lto_jobs.cmake
foreach(build IN LISTS BUILDS)
  file(READ ${build}/build.ninja ninja)
  string(REGEX MATCHALL "-flto=[^ \n]*" asked "${ninja}")
  list(REMOVE_DUPLICATES asked)
  if(NOT asked STREQUAL "-flto=${JOBS}")
    message(FATAL_ERROR "${build}/build.ninja asks for ${asked}, not -flto=${JOBS} alone")
  endif()
  # The statement that links the module, up to the blank line that ends it.
  string(REGEX MATCH "\nbuild python/duvevodavid/_zqobjects\\.abi3\\.so:[^\n]*(\n [^\n]*)*" link "${ninja}")
  if(NOT link MATCHES " -flto=${JOBS} ")
    message(FATAL_ERROR "${build}/build.ninja links the module without -flto=${JOBS}")
  endif()
  message(STATUS "${build}: -flto=${JOBS} in every compile and link that optimises at link time")
endforeach()
