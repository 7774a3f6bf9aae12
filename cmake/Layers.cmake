# The layers as cmake/Layers.txt lists them: BRINDAVEL_LAYER_LINES holds its
# lines, the folders of each joined by commas, and BRINDAVEL_FOLDERS every
# folder, lowest first.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/Layers.txt layer_file_lines)
set(BRINDAVEL_LAYER_LINES)
set(BRINDAVEL_FOLDERS)
foreach(line ${layer_file_lines})
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" folders "${line}")
  list(APPEND BRINDAVEL_FOLDERS ${folders})
  string(REPLACE ";" "," joined "${folders}")
  list(APPEND BRINDAVEL_LAYER_LINES ${joined})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/Layers.txt)

# The library of a layer folder: platform/sound/alsa is platform_sound_alsa.
function(brindavel_layer_target folder out)
  string(REPLACE "/" "_" target ${folder})
  set(${out} ${target} PARENT_SCOPE)
endfunction()

# Every layer is one static library whose headers are reached as "<folder>/Name.h".
# The layer's include directory holds links to the headers of its own folder and
# nothing else: not its subfolders, which are layers of their own (the cards and
# the views), so a header is found only by targets that link the layer that owns
# it, and an include of any other layer's header fails with the compiler's
# "No such file" message.
function(brindavel_layer target folder)
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  set(exposed ${root}/${folder})
  # Made afresh at each configure, so a header that was removed or moved is no
  # longer found under its old name.
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${exposed})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${exposed}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# GoogleTest's and GoogleMock's headers cost a test source more to compile than
# the test itself: they are compiled once, here, and every test program reuses
# that. A program whose flags differ from these falls back to the plain headers
# (g++ then warns with -Winvalid-pch, which -Werror turns into an error).
function(brindavel_test_headers target)
  if(NOT TARGET brindavel_test_headers)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/test_headers.cpp CONTENT "// the test headers, compiled once\n")
    add_library(brindavel_test_headers OBJECT ${CMAKE_BINARY_DIR}/test_headers.cpp)
    target_link_libraries(brindavel_test_headers PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(brindavel_test_headers PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_precompile_headers(${target} REUSE_FROM brindavel_test_headers)
  # Standard headers read from a precompiled header lose their shelter from
  # warnings, and g++ 12 then reports the bounds of std::string's own copies
  # inlined into a test (GCC bugs 105329, 105651) as if the test made them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
  endif()
endfunction()

# A GoogleTest program registered with ctest, one test per case. LABELS go on
# every case; "thread" marks a program whose threads ThreadSanitizer checks.
include(GoogleTest)
function(brindavel_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  brindavel_test_headers(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS "${T_LABELS}")
  brindavel_labelled(${name} ${T_LABELS})
endfunction()
