# Every layer is one static library whose headers are reached as "<folder>/Name.h".
# The folder is exposed through a directory of its own that holds only a link to
# it, so a header is found only by targets that link the layer: including a
# header of a layer that is not below you fails to compile.
function(brindavel_layer target folder)
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# A GoogleTest program registered with ctest, one test per case. LABELS go on
# every case; "thread" marks a program whose threads ThreadSanitizer checks.
include(GoogleTest)
function(brindavel_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS "${T_LABELS}")
  brindavel_labelled(${name} ${T_LABELS})
endfunction()
