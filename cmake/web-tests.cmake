# The browser gateway's tests: unit tests of its parts (tests/web/*_test.cpp),
# the Node.js packages of its test clients (headless Chromium through
# DevTools, WebSocket clients, a headless terminal), fetched as pinned in
# tests/web/package-lock.json, and its end-to-end tests (tests/web/test_*.sh),
# which run the gateway as root with users of their own (named e2e.*, so that
# they run where the other end-to-end tests do, not under the sanitizers).
file(GLOB web_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/web/*_test.cpp)
add_executable(web_tests ${web_test_sources})
target_link_libraries(web_tests PRIVATE gateway_core GTest::gtest_main)
target_compile_options(web_tests PRIVATE ${EXPCODES_TEST_OPTIMIZATION})
gtest_discover_tests(web_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)

set(web_test_npm ${CMAKE_BINARY_DIR}/web-test-npm)
add_custom_command(
  OUTPUT ${web_test_npm}/node_modules/.package-lock.json
  COMMAND ${CMAKE_COMMAND} -E make_directory ${web_test_npm}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/tests/web/package.json
          ${CMAKE_SOURCE_DIR}/tests/web/package-lock.json ${web_test_npm}/
  COMMAND ${NPM} ci --prefix ${web_test_npm} --ignore-scripts --no-audit --no-fund --loglevel=error
  DEPENDS ${CMAKE_SOURCE_DIR}/tests/web/package.json ${CMAKE_SOURCE_DIR}/tests/web/package-lock.json
  COMMENT "Fetching the gateway's test clients (npm ci)")
add_custom_target(web_test_clients ALL DEPENDS ${web_test_npm}/node_modules/.package-lock.json)

if(EXPCODES_E2E)
  add_e2e_scripts(${CMAKE_SOURCE_DIR}/tests/web 300)
endif()
