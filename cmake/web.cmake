# The browser gateway, expcodes-web (web/): an HTTPS and WebSocket server
# that runs one session of the program per browser tab, for the operator
# who logged in.  Its parts that need no web library (configuration, logins
# and their limits, request texts, PAM, the program's process) make the
# library gateway_core, which the unit tests use; the server itself is three
# sources, as the web library compiles slowly.  The page's terminal widget
# comes from the npm registry at build time, as pinned in
# web/package-lock.json, and is put beside the page in web-assets/.
include(GNUInstallDirs)
find_package(Boost 1.74 REQUIRED)
find_package(OpenSSL REQUIRED)
find_path(PAM_INCLUDE_DIR security/pam_appl.h REQUIRED)
find_library(PAM_LIBRARY pam REQUIRED)
find_program(NPM npm REQUIRED)

set(web_dir ${CMAKE_SOURCE_DIR}/web)
add_library(gateway_core STATIC
  ${web_dir}/gateway/gateway_config.cpp ${web_dir}/gateway/access_control.cpp
  ${web_dir}/gateway/request_text.cpp ${web_dir}/gateway/operator_account.cpp
  ${web_dir}/gateway/program_process.cpp ${web_dir}/gateway/gateway_log.cpp)
target_include_directories(gateway_core PUBLIC ${web_dir}/gateway ${PAM_INCLUDE_DIR})
target_link_libraries(gateway_core PUBLIC ${PAM_LIBRARY})

add_executable(expcodes-web
  ${web_dir}/gateway/gateway_main.cpp ${web_dir}/gateway/gateway_server.cpp
  ${web_dir}/gateway/http_connection.cpp ${web_dir}/gateway/terminal_socket.cpp)
target_link_libraries(expcodes-web PRIVATE gateway_core Boost::headers OpenSSL::SSL OpenSSL::Crypto
  Threads::Threads)
target_compile_definitions(expcodes-web PRIVATE EXPCODES_VERSION="${PROJECT_VERSION}"
  BOOST_ASIO_NO_DEPRECATED BOOST_BEAST_USE_STD_STRING_VIEW)
# The sanitizer build runs the unit tests alone (the gateway's end-to-end
# tests run on the other build), so there the server is only compiled, as
# proof that the compiler takes it: unoptimised and uninstrumented, since
# with the sanitizers the web library's templates take minutes a source.
if(EXPCODES_SANITIZE)
  target_compile_options(expcodes-web PRIVATE -O0 -g0 -fno-sanitize=all)
endif()

# The terminal widget, fetched as the lock file pins it (npm ci checks each
# package's integrity), then the page's files and the widget's together.
set(web_npm ${CMAKE_BINARY_DIR}/web-npm)
set(web_assets ${CMAKE_BINARY_DIR}/web-assets)
file(GLOB web_page_files CONFIGURE_DEPENDS ${web_dir}/page/*)
add_custom_command(
  OUTPUT ${web_npm}/node_modules/.package-lock.json
  COMMAND ${CMAKE_COMMAND} -E make_directory ${web_npm}
  COMMAND ${CMAKE_COMMAND} -E copy ${web_dir}/package.json ${web_dir}/package-lock.json ${web_npm}/
  COMMAND ${NPM} ci --prefix ${web_npm} --ignore-scripts --no-audit --no-fund --loglevel=error
  DEPENDS ${web_dir}/package.json ${web_dir}/package-lock.json
  COMMENT "Fetching the terminal widget (npm ci)")
add_custom_command(
  OUTPUT ${web_assets}/xterm/xterm.js
  COMMAND ${CMAKE_COMMAND} -E make_directory ${web_assets}/xterm
  COMMAND ${CMAKE_COMMAND} -E copy ${web_page_files} ${web_assets}/
  COMMAND ${CMAKE_COMMAND} -E copy ${web_npm}/node_modules/@xterm/xterm/lib/xterm.js
          ${web_npm}/node_modules/@xterm/xterm/css/xterm.css
          ${web_npm}/node_modules/@xterm/addon-fit/lib/addon-fit.js ${web_assets}/xterm/
  DEPENDS ${web_npm}/node_modules/.package-lock.json ${web_page_files}
  COMMENT "Putting the page and the terminal widget together")
add_custom_target(web_assets ALL DEPENDS ${web_assets}/xterm/xterm.js)
add_dependencies(expcodes-web web_assets)

# Installed beside the program: the gateway in sbin (a service started as
# root), the page and the widget in share/expcodes/web (the widget's licence
# is in the package's copyright file),
# and the service's configuration, PAM service and systemd unit at the
# host's own places (conffiles of the Debian package).
install(TARGETS expcodes-web RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
install(DIRECTORY ${web_assets}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/expcodes/web)
install(FILES ${web_dir}/package/web.conf DESTINATION /etc/expcodes)
install(FILES ${web_dir}/package/pam.d-expcodes-web DESTINATION /etc/pam.d RENAME expcodes-web)
install(FILES ${web_dir}/package/expcodes-web.service DESTINATION /lib/systemd/system)
set(EXPCODES_CONFFILES /etc/expcodes/web.conf /etc/pam.d/expcodes-web)
