# orv_subsystem(name dir [DEPS ...] [EXCLUDE regex ...]): a static library from every .cpp under
# src/<dir>, less the files whose path matches one of the EXCLUDE expressions.
function(orv_subsystem name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/src/${dir}/*.c)
  foreach(pattern ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${pattern}")
  endforeach()
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# orv_unit_tests(name dir LIBS ... [EXCLUDE subdir ...]): one GoogleTest program from
# tests/<dir>/*_test.cpp; the EXCLUDE folders (below tests/<dir>) belong to programs of their own.
function(orv_unit_tests name dir)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*_test.cpp)
  file(GLOB_RECURSE extra CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*_fixture.cpp)
  foreach(sub ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "/tests/${dir}/${sub}/")
    list(FILTER extra EXCLUDE REGEX "/tests/${dir}/${sub}/")
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} ${extra})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  # gtest_main comes first so that its main() is the one linked, even beside the start-up library.
  target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gtest ${ARG_LIBS} Threads::Threads)
  set(labels unit ${ARG_LABELS})
  # Unit tests never need an X server: without DISPLAY a runtime dialog that a test reaches by
  # mistake falls back to the console (answer 0) instead of waiting for a click.
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES LABELS "${labels}" ENVIRONMENT "DISPLAY=" DISCOVERY_TIMEOUT 60)
endfunction()
