# Debian packages made by `cpack` (scripts/package): miravela (the program, its pages, desktop
# entry, icon and AppStream metainfo) and miravela-service (the sample service and its content).
include(GNUInstallDirs)

set(MIRAVELA_APP_ID com.torvanelle.Miravela)
# The day this version was released; moves with the project version.
set(MIRAVELA_RELEASE_DATE 2026-12-12)

configure_file(${CMAKE_SOURCE_DIR}/packaging/${MIRAVELA_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/${MIRAVELA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${MIRAVELA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT app)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${MIRAVELA_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT app)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${MIRAVELA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT app)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME miravela)
set(CPACK_PACKAGE_VENDOR Torvanelle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Torvanelle Miravela team <miravela@torvanelle.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL app)
if(TARGET miravela-service)
    list(APPEND CPACK_COMPONENTS_ALL service)
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_APP_PACKAGE_NAME miravela)
set(CPACK_COMPONENT_APP_DESCRIPTION "Spanish listening practice with a Chinese interface
Plays Spanish articles as audio or video and follows their text sentence by sentence, with
sentence loops, dictation and fill-in-the-word exercises, an offline library and a desktop
window for the current sentence.")
# Opened at run time, so the shared-library scan does not see them: the player library, and Qt's
# SQLite driver plug-in that keeps the learning record.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS "libmpv2, libqt5sql5-sqlite")
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_APP_PACKAGE_SUGGESTS "miravela-service")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME miravela-service)
set(CPACK_COMPONENT_SERVICE_DESCRIPTION "Sample service for the Miravela client
A small local service (http and https on one port) that serves generated Spanish learning
content, its downloads, the update check and a homepage to the Miravela client.")

include(CPack)
