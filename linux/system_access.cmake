# Included by linux/CMakeLists.txt: the sources that read running
# applications and window titles (X11 with X-Resource, through xcb) and
# accessibility trees and document addresses (AT-SPI), and the libraries
# they link. Without their development files the stub answers instead, as
# on a machine whose display cannot be reached.
if(PKG_CONFIG_FOUND)
  pkg_check_modules(QP_XCB IMPORTED_TARGET xcb xcb-res)
  pkg_check_modules(QP_ATSPI IMPORTED_TARGET atspi-2 gobject-2.0 glib-2.0)
endif()
if(QP_XCB_FOUND AND QP_ATSPI_FOUND)
  set(QP_LINUX_SYSTEM_ACCESS_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/system_access_linux.cc
    ${CMAKE_CURRENT_LIST_DIR}/x11/client_windows.cc
    ${CMAKE_CURRENT_LIST_DIR}/atspi/atspi_thread.cc
    ${CMAKE_CURRENT_LIST_DIR}/atspi/application_contact.cc
    ${CMAKE_CURRENT_LIST_DIR}/atspi/application_channel.cc
    ${CMAKE_CURRENT_LIST_DIR}/atspi/peer_address.cc
    ${CMAKE_CURRENT_LIST_DIR}/atspi/element_requests.cc
    ${CMAKE_CURRENT_LIST_DIR}/atspi/cache_items.cc
    ${CMAKE_CURRENT_LIST_DIR}/atspi/subtree_items.cc
    ${CMAKE_CURRENT_LIST_DIR}/atspi/cached_tree_walk.cc
    ${CMAKE_CURRENT_LIST_DIR}/atspi/role_names.cc
    ${CMAKE_CURRENT_LIST_DIR}/atspi/document_addresses.cc
    ${CMAKE_CURRENT_LIST_DIR}/atspi/accessible_applications.cc
    ${CMAKE_CURRENT_LIST_DIR}/atspi/accessibility_tree_linux.cc
  )
  set(QP_LINUX_SYSTEM_ACCESS_LIBRARIES PkgConfig::QP_XCB PkgConfig::QP_ATSPI quorvel_xcb)
  # The accessibility bus's address may be on the display (x11/client_windows.h).
  set(QP_LINUX_SYSTEM_ACCESS_DEFINITIONS QP_READS_X_ROOT_PROPERTIES)
else()
  message(STATUS "quorvel-presence: xcb/xcb-res or AT-SPI development files (libxcb1-dev, libxcb-res0-dev, "
                 "libatspi2.0-dev) not found; applications, windows and trees answer as without a display")
  set(QP_LINUX_SYSTEM_ACCESS_SOURCES ${CMAKE_CURRENT_LIST_DIR}/system_access_unavailable.cc)
  set(QP_LINUX_SYSTEM_ACCESS_LIBRARIES)
  set(QP_LINUX_SYSTEM_ACCESS_DEFINITIONS)
endif()
