# zeq_test(<name> LABEL <unit|integration|gui> SOURCES ... LIBS ...)
# One GoogleTest executable; every test case becomes a CTest test carrying the label.
find_package(GTest REQUIRED)
include(GoogleTest)

function(zeq_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  # Widgets need a QApplication: gui suites get the main that creates one.
  if(T_LABEL STREQUAL "gui")
    set(T_MAIN zeq_testmain_gui)
  else()
    set(T_MAIN zeq_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock ${T_MAIN})
  # Where the sources (peers, fixtures) and the build (the programs under test) are.
  target_compile_definitions(${name} PRIVATE ZEQ_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZEQ_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()

# zeq_test_dir(<prefix> LIBS ...): the test folder's *Test.cpp files form one unit-test
# executable, *ITest.cpp one integration executable and *GuiTest.cpp one gui executable.
# Extra sources shared by the three (fixtures) may be named in SUPPORT.
function(zeq_test_dir prefix)
  cmake_parse_arguments(T "" "TIMEOUT" "LIBS;SUPPORT" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  set(unit "")
  set(integ "")
  set(gui "")
  foreach(f ${all})
    if(f MATCHES "GuiTest\\.cpp$")
      list(APPEND gui ${f})
    elseif(f MATCHES "ITest\\.cpp$")
      list(APPEND integ ${f})
    else()
      list(APPEND unit ${f})
    endif()
  endforeach()
  if(unit)
    zeq_test(${prefix}_unit LABEL unit SOURCES ${unit} ${T_SUPPORT} LIBS ${T_LIBS} TIMEOUT ${T_TIMEOUT})
  endif()
  if(integ)
    zeq_test(${prefix}_integration LABEL integration SOURCES ${integ} ${T_SUPPORT} LIBS ${T_LIBS} TIMEOUT ${T_TIMEOUT})
  endif()
  if(gui)
    zeq_test(${prefix}_gui LABEL gui SOURCES ${gui} ${T_SUPPORT} LIBS ${T_LIBS} TIMEOUT ${T_TIMEOUT})
  endif()
endfunction()

# zeq_library(<target> DEPS ...): a library of every .cpp in the current folder.
function(zeq_library target)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${target} STATIC ${srcs} ${hdrs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${L_DEPS})
endfunction()
