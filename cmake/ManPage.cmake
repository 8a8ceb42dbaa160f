# Writes the manual page of deliverydesk-cli from the program's own help table, gzipped as
# Debian installs manual pages. Run with -DCLI=<program> -DOUT=<file.1.gz>.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
set(ENV{QT_QPA_PLATFORM} "offscreen")
string(REGEX REPLACE "\\.gz$" "" page "${OUT}")
execute_process(COMMAND "${CLI}" help --man OUTPUT_FILE "${page}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "deliverydesk-cli help --man failed (${rc})")
endif()
file(ARCHIVE_CREATE OUTPUT "${OUT}" PATHS "${page}" FORMAT raw COMPRESSION GZip)
