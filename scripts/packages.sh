# The Debian packages the project needs, sourced by scripts/setup.sh.  Two
# lists, one package a line, each with what it is for, so that an addition
# lands on a line of its own:
#   build_packages  what building and running the programs needs (the first
#                   Quick-start command installs only these)
#   test_packages   what the tests, benchmarks and the package test need
#                   besides (scripts/test.sh installs these too)
# shellcheck disable=SC2034  # the arrays are read by the script that sources this
build_packages=(
  cmake            # the build
  fonts-dejavu-core # the spool's PDF font (DejaVu Sans Mono)
  g++              # the compiler
  libboost-dev     # the browser gateway's HTTP and WebSocket server (headers only)
  libcairo2-dev    # the spool's PDF
  less             # the spool's screen device, when PAGER is unset
  libncurses-dev   # the terminal (terminfo)
  libpam0g-dev     # the browser gateway's logins
  libpango1.0-dev  # the spool's PDF text (with fontconfig)
  libpq-dev        # the PostgreSQL client's headers (the library is loaded at run time)
  libsqlite3-dev   # record files
  libssl-dev       # the browser gateway's TLS
  ninja-build      # the build
  pkg-config       # finds ncurses and libpq
)
test_packages=(
  alacritty        # a terminal emulator the live key and screen test types on
  ccache           # the test command's build trees share what they compiled, run after run
  chromium         # the browser gateway's tests run the page in headless Chromium
  cups             # the throw-away scheduler of the spool's tests (scripts/test-cups.sh)
  cups-client      # lp and lpstat for the spool's tests
  dpkg-dev         # cpack -G DEB: dpkg-shlibdeps, dpkg-buildflags
  file             # cpack -G DEB
  fonts-dejavu     # the fonts rxvt-unicode and the other emulators show the screens with
  imagemagick      # import and convert: pictures of the emulators' windows
  kitty            # a terminal emulator the live key and screen test types on
  libbenchmark-dev # the benchmarks
  libgtest-dev     # the unit tests
  lintian          # the package test checks the .deb
  man-db           # the package test shows the manual pages
  openssl          # the browser gateway's tests make a self-signed certificate
  poppler-utils    # the spool's PDF checked as its readers see it
  pterm            # PuTTY's terminal, for the live key and screen test
  python3          # test fixtures, the seed corpora, the live terminal test
  rxvt-unicode     # a terminal emulator the live key and screen test types on
  tmux             # the end-to-end tests drive the program in tmux
  x11-utils        # xwininfo: finds the emulator's window
  x11-xserver-utils # xmodmap: keys of their own for the letters with accents typed
  xdotool          # types the keys as X key events
  xfce4-terminal   # a VTE terminal emulator (as GNOME Terminal) for the live test
  xfonts-base      # xterm's default fonts
  xterm            # a terminal emulator the live key and screen test types on
  xvfb             # the virtual X server the emulators run on
)
