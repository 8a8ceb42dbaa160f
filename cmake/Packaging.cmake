# What an installed DeliveryDesk consists of, and the Debian package CPack makes of it
# (scripts/package). The programs find the guide relative to their own prefix
# (<prefix>/bin → <prefix>/share/deliverydesk); the report templates are compiled in.
include(GNUInstallDirs)

set(DD_APP_ID org.deliverydesk.DeliveryDesk)
set(DD_RELEASE_DATE 2026-12-13)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/guide DESTINATION ${CMAKE_INSTALL_DATADIR}/deliverydesk)
install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/${DD_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${PROJECT_SOURCE_DIR}/resources/linux/${DD_APP_ID}.metainfo.xml
               ${PROJECT_BINARY_DIR}/${DD_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${DD_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/deliverydesk.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${DD_APP_ID}.svg)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/${size}x${size}/deliverydesk.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${DD_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/deliverydesk)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME deliverydesk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR DeliveryDesk)
set(CPACK_PACKAGE_CONTACT "DeliveryDesk <support@deliverydesk.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "delivery notes for small firms (送货单管理)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "delivery notes for small firms (送货单管理)
 Issue, print and keep delivery notes: customer tree, working list at the
 customer's prices, printing on plain paper or pre-printed forms, records with
 a status workflow, master data, purchases, orders, reports, cheques, labels,
 backup, and users with rights. Works on an embedded SQLite file or on a
 PostgreSQL server shared by several workstations.
 .
 The package holds the program (deliverydesk), its command line
 (deliverydesk-cli) and the user guide in Chinese.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The shared libraries the programs link (Qt 6, zint, xlsxwriter, FreeXL, sodium, ICU …) come from
# dpkg-shlibdeps; what is loaded at run time or only read is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-sqlite, libqt6sql6-psql, fonts-wqy-microhei, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://deliverydesk.org")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
