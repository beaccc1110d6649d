# cmake --install: both programs with their tools under lib/tavistel/ (they
# find core/ beside their own executable, links resolved), links to them in
# bin/, and the desktop entry with its icon.
include(GNUInstallDirs)
set(TAVISTEL_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/tavistel)

foreach(program tavistel tavistel-convert)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${TAVISTEL_INSTALL_DIR})
        install(CODE "
            set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
            file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
            file(REMOVE \"\${link}\")
            file(CREATE_LINK \"../${TAVISTEL_INSTALL_DIR}/${program}\" \"\${link}\" SYMBOLIC)
            message(STATUS \"Installing: \${link}\")")
    endif()
endforeach()

foreach(tool mobi2html fitpictures)
    if(TARGET ${tool})
        install(TARGETS ${tool} RUNTIME DESTINATION ${TAVISTEL_INSTALL_DIR}/core)
    endif()
endforeach()
# Everything the build copies beside the programs, launchers kept executable.
install(DIRECTORY core/ DESTINATION ${TAVISTEL_INSTALL_DIR}/core USE_SOURCE_PERMISSIONS
    PATTERN CMakeLists.txt EXCLUDE)

install(FILES resources/tavistel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 64 128 256)
    install(FILES resources/icons/tavistel-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME tavistel.png)
endforeach()
