# Imported targets for wxWidgets from wx-config:
#   wx::base  strings, dates, threads, XML, sockets, zip (headless libraries)
#   wx::gui   everything the GUI programs use
find_program(WX_CONFIG NAMES wx-config wx-config-gtk3 REQUIRED)

function(qel_wx_target name libs)
    execute_process(COMMAND ${WX_CONFIG} --cxxflags ${libs}
                    OUTPUT_VARIABLE _cxx OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${WX_CONFIG} --libs ${libs}
                    OUTPUT_VARIABLE _libs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(_cxx UNIX_COMMAND "${_cxx}")
    separate_arguments(_libs UNIX_COMMAND "${_libs}")
    set(_defs "")
    set(_incs "")
    set(_opts "")
    foreach(f IN LISTS _cxx)
        if(f MATCHES "^-D(.*)")
            list(APPEND _defs "${CMAKE_MATCH_1}")
        elseif(f MATCHES "^-I(.*)")
            list(APPEND _incs "${CMAKE_MATCH_1}")
        else()
            list(APPEND _opts "${f}")
        endif()
    endforeach()
    add_library(${name} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES
        INTERFACE_COMPILE_DEFINITIONS "${_defs}"
        INTERFACE_INCLUDE_DIRECTORIES "${_incs}"
        INTERFACE_COMPILE_OPTIONS "${_opts}"
        INTERFACE_LINK_LIBRARIES "${_libs}")
endfunction()

qel_wx_target(wx::base "base,xml,net")
qel_wx_target(wx::gui "std,propgrid,aui,xml,net,adv,html")
