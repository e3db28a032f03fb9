# Precompiled headers: the Qt, standard and GoogleTest headers nearly every file includes are
# parsed once for a family of targets instead of once per file. A family shares one header
# (REUSE_FROM its first target), so its targets must compile with the same flags: libraries
# and test programs apart (PIC against PIE), and those that see Qt Widgets apart from the rest.
option(ZEQ_PCH "Precompile the headers most files include" ON)
set(ZEQ_PCH_CORE <QString> <QStringList> <QByteArray> <QObject> <QVariant> <QDateTime> <QList> <QHash>
    <QMap> <QFile> <QDir> <QFileInfo> <algorithm> <functional> <map> <memory> <optional> <string> <vector>)
set(ZEQ_PCH_WIDGETS <QWidget> <QApplication> <QLineEdit> <QLabel> <QBoxLayout> <QTreeView> <QHeaderView>
    <QPushButton> <QComboBox> <QKeyEvent> <QPainter>)
set(ZEQ_PCH_TEST <gtest/gtest.h> <QTemporaryDir>)

# zeq_precompile(<target> [TEST] LIBS ...): LIBS are what the target links, to tell whether
# it sees Qt Widgets.
function(zeq_precompile target)
  cmake_parse_arguments(P "TEST" "" "LIBS" ${ARGN})
  if(NOT ZEQ_PCH)
    return()
  endif()
  set(family core)
  foreach(lib ${P_LIBS})
    if(lib MATCHES "^(Qt6::Widgets|zeq_ui.*|zeq_framework|zeq_service)$")
      set(family widgets)
    endif()
  endforeach()
  set(headers ${ZEQ_PCH_CORE})
  if(family STREQUAL "widgets")
    list(APPEND headers ${ZEQ_PCH_WIDGETS})
  endif()
  if(P_TEST)
    string(PREPEND family test_)
    list(APPEND headers ${ZEQ_PCH_TEST})
  endif()
  get_property(host GLOBAL PROPERTY ZEQ_PCH_HOST_${family})
  if(host)
    target_precompile_headers(${target} REUSE_FROM ${host})
  else()
    target_precompile_headers(${target} PRIVATE ${headers})
    set_property(GLOBAL PROPERTY ZEQ_PCH_HOST_${family} ${target})
  endif()
endfunction()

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
  zeq_precompile(${name} TEST LIBS ${T_LIBS})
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
  zeq_precompile(${target} LIBS ${L_DEPS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${L_DEPS})
endfunction()
