# Precompiled headers: the Qt and standard headers nearly every file parses, precompiled once for the
# libraries and programs and once more (with QtTest and GoogleTest) for the test programs, then reused
# by every target. A compiler cache cannot reuse compilations that load a precompiled header, so they
# are left off when a cache such as ccache launches the compiler.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache" OR CMAKE_CXX_COMPILER MATCHES "ccache")
    set(vorn_pch_default OFF)
else()
    set(vorn_pch_default ON)
endif()
option(VORN_PCH "Precompile the common Qt headers once for all targets" ${vorn_pch_default})

set(VORN_PCH_HEADERS
    <algorithm> <functional> <memory> <optional> <stdexcept> <string> <vector>
    <QString> <QStringList> <QVariant> <QDate> <QDateTime> <QDir> <QFile> <QFileInfo> <QTemporaryDir>
    <QTimer>
    <QSqlDatabase> <QSqlError> <QSqlQuery> <QSqlQueryModel> <QSqlRecord> <QSqlTableModel>
    <QApplication> <QWidget> <QDialog> <QLabel> <QLineEdit> <QPushButton> <QCheckBox> <QComboBox>
    <QHeaderView> <QTableView> <QMdiArea> <QMdiSubWindow> <QVBoxLayout> <QHBoxLayout>
    <QStandardItemModel> <QCloseEvent>)
set(VORN_TEST_PCH_HEADERS ${VORN_PCH_HEADERS} <QTest> <QSignalSpy> <QAbstractItemModelTester>
    <gtest/gtest.h> <gmock/gmock.h>)

if(VORN_PCH)
    # A precompiled header serves only a compilation with the same macros, so every consumer gets the
    # definitions and include folders of all the Qt modules in it (no libraries are linked by this).
    add_library(vorn_pch_flags INTERFACE)
    target_compile_definitions(vorn_pch_flags INTERFACE
        QT_CORE_LIB QT_GUI_LIB QT_WIDGETS_LIB QT_SQL_LIB QT_PRINTSUPPORT_LIB)
    target_include_directories(vorn_pch_flags SYSTEM INTERFACE
        $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>
        $<TARGET_PROPERTY:Qt6::Sql,INTERFACE_INCLUDE_DIRECTORIES>
        $<TARGET_PROPERTY:Qt6::PrintSupport,INTERFACE_INCLUDE_DIRECTORIES>)
    add_library(vorn_test_pch_flags INTERFACE)
    target_link_libraries(vorn_test_pch_flags INTERFACE vorn_pch_flags)
    target_compile_definitions(vorn_test_pch_flags INTERFACE QT_TESTLIB_LIB GTEST_HAS_PTHREAD=1)
    target_include_directories(vorn_test_pch_flags SYSTEM INTERFACE
        $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>
        $<TARGET_PROPERTY:GTest::gtest,INTERFACE_INCLUDE_DIRECTORIES>)
    # QtTest's per-folder test paths would make the header differ in every folder; no test uses them.
    target_compile_options(vorn_test_pch_flags INTERFACE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)

    set(vorn_pch_source ${CMAKE_BINARY_DIR}/vorn_pch.cpp)
    file(CONFIGURE OUTPUT ${vorn_pch_source} CONTENT "// Carries the shared precompiled headers.\n")
    add_library(vorn_pch STATIC EXCLUDE_FROM_ALL ${vorn_pch_source})
    target_link_libraries(vorn_pch PRIVATE vorn_pch_flags)
    target_precompile_headers(vorn_pch PRIVATE ${VORN_PCH_HEADERS})
    add_library(vorn_test_pch STATIC EXCLUDE_FROM_ALL ${vorn_pch_source})
    target_link_libraries(vorn_test_pch PRIVATE vorn_test_pch_flags)
    target_precompile_headers(vorn_test_pch PRIVATE ${VORN_TEST_PCH_HEADERS})
endif()

# vorn_use_pch(target is_test): the target reuses the precompiled headers, a test program or one of its
# helper libraries those with the test frameworks.
function(vorn_use_pch target is_test)
    get_target_property(skip ${target} VORN_NO_PCH)
    if(NOT VORN_PCH OR skip OR target MATCHES "^vorn(_test)?_pch$")
        return()
    endif()
    # Most targets have nothing for moc, and loading the header would be all the work there.
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(binary_dir ${target} BINARY_DIR)
    if(automoc)
        set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
            TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    if(is_test)
        target_link_libraries(${target} PRIVATE vorn_test_pch_flags)
        target_precompile_headers(${target} REUSE_FROM vorn_test_pch)
    else()
        target_link_libraries(${target} PRIVATE vorn_pch_flags)
        target_precompile_headers(${target} REUSE_FROM vorn_pch)
    endif()
endfunction()
