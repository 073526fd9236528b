# What `cmake --install` puts where, in two components:
#
#   runtime      the library (lib/), its Java classes and their Javadoc
#                (share/java/), the keep rules (share/ambrix-irservice/), and
#                the CMake package that finds them (lib/cmake/).
#   development  the simulated hub, an interposer of open/ioctl/close that
#                must never sit beside the product on a library path: its
#                library and its control jar under lib/ambrix-sim/, its C
#                header under include/ambrix-sim/, and its part of the package.
#
# The jars are installed where they are made (java/, sim/), as UseJava wants.
# The package (ambrix_irservice_stm-config.cmake.in) tells what it gives.

include(CMakePackageConfigHelpers)

set(AMBRIX_PACKAGE ambrix_irservice_stm)
set(AMBRIX_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/${AMBRIX_PACKAGE})

set_target_properties(ambrix_irservice_stm PROPERTIES EXPORT_NAME irservice_stm)
install(TARGETS ambrix_irservice_stm EXPORT AmbrixRuntimeTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
install(EXPORT AmbrixRuntimeTargets
  NAMESPACE ambrix::
  FILE ${AMBRIX_PACKAGE}-targets.cmake
  DESTINATION ${AMBRIX_PACKAGE_DIR}
  COMPONENT runtime)
# The package finds the jars and the keep rules where they went.
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ambrix_irservice_stm-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/${AMBRIX_PACKAGE}-config.cmake
  INSTALL_DESTINATION ${AMBRIX_PACKAGE_DIR}
  PATH_VARS AMBRIX_JAVA_DIR AMBRIX_RULES_DIR AMBRIX_SIM_DIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${AMBRIX_PACKAGE}-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/${AMBRIX_PACKAGE}-config.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/${AMBRIX_PACKAGE}-config-version.cmake
  DESTINATION ${AMBRIX_PACKAGE_DIR}
  COMPONENT runtime)

if(TARGET ambrix_sim)
  set_target_properties(ambrix_sim PROPERTIES EXPORT_NAME sim)
  install(TARGETS ambrix_sim EXPORT AmbrixDevelopmentTargets
    LIBRARY DESTINATION ${AMBRIX_SIM_DIR} COMPONENT development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ambrix-sim)
  install(FILES ${PROJECT_SOURCE_DIR}/sim/simulated_hub.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ambrix-sim
    COMPONENT development)
  install(EXPORT AmbrixDevelopmentTargets
    NAMESPACE ambrix::
    FILE ${AMBRIX_PACKAGE}-sim-targets.cmake
    DESTINATION ${AMBRIX_PACKAGE_DIR}
    COMPONENT development)
endif()
