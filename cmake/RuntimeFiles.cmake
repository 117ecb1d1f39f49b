# The pages, the translation and the player script live beside the executable.
set(MIRAVELA_TS_FILE ${CMAKE_SOURCE_DIR}/locale/zh_CN.ts)
set_source_files_properties(${MIRAVELA_TS_FILE} PROPERTIES OUTPUT_LOCATION ${MIRAVELA_RUNTIME_DIR}/locale)
qt5_add_translation(MIRAVELA_QM_FILES ${MIRAVELA_TS_FILE})

file(GLOB_RECURSE MIRAVELA_WEB_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
set(MIRAVELA_WEB_STAMP ${CMAKE_BINARY_DIR}/web.stamp)
add_custom_command(
    OUTPUT ${MIRAVELA_WEB_STAMP}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/web ${MIRAVELA_RUNTIME_DIR}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MIRAVELA_RUNTIME_DIR}/scripts
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/scripts/stats.lua ${MIRAVELA_RUNTIME_DIR}/scripts/stats.lua
    COMMAND ${CMAKE_COMMAND} -E touch ${MIRAVELA_WEB_STAMP}
    DEPENDS ${MIRAVELA_WEB_FILES} ${CMAKE_SOURCE_DIR}/scripts/stats.lua
    COMMENT "Copying pages and player script beside the executable")
add_custom_target(miravela_runtime_files ALL DEPENDS ${MIRAVELA_WEB_STAMP} ${MIRAVELA_QM_FILES})

# Installed, the program goes to bin/ and finds the same files in share/miravela.
include(GNUInstallDirs)
set(MIRAVELA_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/miravela)
install(TARGETS miravela RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT app)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/web/ DESTINATION ${MIRAVELA_INSTALL_DATADIR} COMPONENT app
        PATTERN .eslintrc.json EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/scripts/stats.lua DESTINATION ${MIRAVELA_INSTALL_DATADIR}/scripts COMPONENT app)
install(FILES ${MIRAVELA_QM_FILES} DESTINATION ${MIRAVELA_INSTALL_DATADIR}/locale COMPONENT app)

# Qt's own Chinese texts travel with an installed copy, in the "translations" folder of the
# program's data, where it looks when Qt's own folder lacks them.
get_target_property(MIRAVELA_QMAKE Qt5::qmake IMPORTED_LOCATION)
execute_process(COMMAND ${MIRAVELA_QMAKE} -query QT_INSTALL_TRANSLATIONS
                OUTPUT_VARIABLE MIRAVELA_QT_TRANSLATIONS_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
if(EXISTS ${MIRAVELA_QT_TRANSLATIONS_DIR}/qtbase_zh_CN.qm)
    install(FILES ${MIRAVELA_QT_TRANSLATIONS_DIR}/qtbase_zh_CN.qm DESTINATION ${MIRAVELA_INSTALL_DATADIR}/translations COMPONENT app)
else()
    message(WARNING "qtbase_zh_CN.qm not found in '${MIRAVELA_QT_TRANSLATIONS_DIR}': "
                    "Qt's standard buttons stay in English (install qttranslations5-l10n)")
endif()
