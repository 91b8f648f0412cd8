# Helpers that keep each folder's CMakeLists short: sources are globbed per folder,
# so adding a file needs no edit of a shared list.

# qel_library(<name> DIR <dir> [LINK <targets>...])
# Static library from <dir>/*.cpp (main.cpp excluded); no target when there are no sources.
function(qel_library name)
    cmake_parse_arguments(A "" "DIR" "LINK" ${ARGN})
    file(GLOB _src CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.c)
    list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
    if(NOT _src)
        return()
    endif()
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    set(_link "")
    foreach(t IN LISTS A_LINK)
        if(TARGET ${t} OR t MATCHES "::")
            list(APPEND _link ${t})
        endif()
    endforeach()
    target_link_libraries(${name} PUBLIC ${_link})
endfunction()

# qel_existing(<outvar> <targets>...): the subset of targets that exist.
function(qel_existing out)
    set(_r "")
    foreach(t IN LISTS ARGN)
        if(TARGET ${t})
            list(APPEND _r ${t})
        endif()
    endforeach()
    set(${out} ${_r} PARENT_SCOPE)
endfunction()

# qel_tests(<folder> LINK <targets>...)
# Every tests/<folder>/test_*.cpp is a headless GoogleTest program,
# every tests/<folder>/gui_*.cpp one that needs a display (make check runs under xvfb-run).
# QEL_TEST_ENVIRONMENT, when set, is a list of ENVIRONMENT_MODIFICATION entries for every run.
function(qel_tests folder)
    cmake_parse_arguments(A "" "" "LINK" ${ARGN})
    qel_existing(_libs ${A_LINK})
    file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/test_*.cpp)
    file(GLOB _guis CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/gui_*.cpp)
    foreach(src IN LISTS _tests _guis)
        get_filename_component(_n ${src} NAME_WE)
        set(_exe ${folder}_${_n})
        add_executable(${_exe} ${src})
        set_target_properties(${_exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
        # A test program is a test build: the whole-file writer's seams replace its no-ops.
        if(TARGET qel_test_seams)
            target_link_libraries(${_exe} PRIVATE qel_test_seams)
        endif()
        if(_n MATCHES "^gui_")
            target_link_libraries(${_exe} PRIVATE ${_libs} qel_gui_test_main wx::gui)
            set(_label gui)
        else()
            target_link_libraries(${_exe} PRIVATE ${_libs} qel_test_main)
            set(_label headless)
        endif()
        target_compile_definitions(${_exe} PRIVATE
            QEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
            QEL_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
            QEL_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
        # A GUI test needs its X server to itself (key presses, focus). make check gives the GUI
        # programs two lanes per locale, a server each; the programs take turns, each holding
        # its lane's lock (QEL_DISPLAY_LANE tells the test main which server is its own).
        set(_lane "")
        if(_label STREQUAL "gui")
            get_property(_guiCount GLOBAL PROPERTY QEL_GUI_PROGRAMS)
            if(NOT _guiCount)
                set(_guiCount 0)
            endif()
            math(EXPR _laneNo "${_guiCount} % 2")
            math(EXPR _guiCount "${_guiCount} + 1")
            set_property(GLOBAL PROPERTY QEL_GUI_PROGRAMS ${_guiCount})
            if(_laneNo EQUAL 1)
                set(_lane _1)
            endif()
            set(_lock RESOURCE_LOCK display${_lane})
        else()
            set(_lock "")
        endif()
        gtest_discover_tests(${_exe}
            DISCOVERY_MODE PRE_TEST
            TEST_PREFIX "${folder}."
            TEST_LIST ${_exe}_TESTS
            PROPERTIES LABELS "${folder}" TIMEOUT 180 ${_lock})
        # Once more where the users live: the test mains turn QEL_LOCALE_RUN into LANG and
        # LC_ALL of ru_RU.UTF-8 from the build's locale folder, and for the headless programs
        # a half-hour time zone (this CMake passes no list-valued property to discovered tests).
        # The GUI ones use X servers of their own when make check gives them (QEL_RU_DISPLAY,
        # QEL_RU1_DISPLAY), so they hold locks of their own.
        if(_label STREQUAL "gui")
            set(_rulock RESOURCE_LOCK display_ru${_lane})
        else()
            set(_rulock "")
        endif()
        gtest_discover_tests(${_exe}
            DISCOVERY_MODE PRE_TEST
            TEST_PREFIX "${folder}."
            TEST_SUFFIX ".ru"
            TEST_LIST ${_exe}_RU_TESTS
            PROPERTIES LABELS ru TIMEOUT 180 ENVIRONMENT QEL_LOCALE_RUN=ru_RU.UTF-8 ${_rulock})
        # Both runs get the home and caches of QEL_TEST_ENVIRONMENT, a list, so through a file
        # of ctest's own read after the discovered tests' (which name them in these two lists).
        # The second lane's programs are told so there too.
        set(_env ${QEL_TEST_ENVIRONMENT})
        if(_lane)
            list(APPEND _env QEL_DISPLAY_LANE=set:1)
        endif()
        if(_env)
            set(_envfile ${CMAKE_CURRENT_BINARY_DIR}/${_exe}_environment.cmake)
            file(WRITE ${_envfile}
                "foreach(_list ${_exe}_TESTS ${_exe}_RU_TESTS)\n"
                "  if(\${_list})\n"
                "    set_tests_properties(\${\${_list}} PROPERTIES ENVIRONMENT_MODIFICATION\n"
                "      [==[${_env}]==])\n"
                "  endif()\n"
                "endforeach()\n")
            set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_envfile})
        endif()
        if(TARGET qel_ru_locale)
            add_dependencies(${_exe} qel_ru_locale)
        endif()
        if(TARGET qel_test_env)
            add_dependencies(${_exe} qel_test_env)
        endif()
    endforeach()
endfunction()
