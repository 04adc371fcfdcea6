# The manual page: clean for groff and lexgrog, the version named where it must be, the
# scripted-use example right. The Debian package itself is built, checked with lintian,
# installed and run by .ci/steps/package.sh, which needs root.
if(NOT WIN32)
  # Both come with Debian's man-db, which scripts/setup.sh installs.
  find_program(MIAID_MAN NAMES man REQUIRED)
  find_program(MIAID_LEXGROG NAMES lexgrog REQUIRED)
  add_test(NAME package.manual
    COMMAND ${MIAID_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_manual.py ${PROJECT_BINARY_DIR}/miaid.1
      --version ${PROJECT_VERSION} --binary ${MIAID_BINARY} --source-dir ${PROJECT_SOURCE_DIR})
endif()

# `cmake --install` of this build, with --prefix and with DESTDIR, into a scratch directory.
if(NOT WIN32)
  add_test(NAME package.install
    COMMAND ${MIAID_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_install.py ${PROJECT_BINARY_DIR}
      --cmake ${CMAKE_COMMAND} --prefix-default ${CMAKE_INSTALL_PREFIX})
endif()

# The version line in the binary, where strings(1) and what(1) find it; arguments still ignored.
if(NOT WIN32)
  find_program(MIAID_STRINGS NAMES strings REQUIRED)
  add_test(NAME package.version_in_binary
    COMMAND ${MIAID_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_version.py ${MIAID_BINARY}
      --version ${PROJECT_VERSION} --strings ${MIAID_STRINGS})
endif()

# The licence: LICENSE, the package's copyright file and the README agree.
add_test(NAME package.licence
  COMMAND ${MIAID_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_licence.py
    --source-dir ${PROJECT_SOURCE_DIR})

# The golden sessions against an installed program, as a distribution's package tests run them.
add_test(NAME package.golden_against_installed
  COMMAND ${MIAID_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_installed_golden.py
    --source-dir ${PROJECT_SOURCE_DIR} --binary $<TARGET_FILE:miaid> --cmake ${CMAKE_COMMAND}
    --ctest ${CMAKE_CTEST_COMMAND} --generator ${CMAKE_GENERATOR})
set_tests_properties(package.golden_against_installed PROPERTIES TIMEOUT 300)

get_property(package_tests DIRECTORY PROPERTY TESTS)
list(FILTER package_tests INCLUDE REGEX "^package\\.")
set_tests_properties(${package_tests} PROPERTIES LABELS package)
