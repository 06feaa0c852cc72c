# Every tests/host/<path>/<name>_test.cc is one GoogleTest program.
file(GLOB_RECURSE host_tests CONFIGURE_DEPENDS ${TOP}/tests/host/*_test.cc)
foreach(src ${host_tests})
  file(RELATIVE_PATH rel ${TOP}/tests/host ${src})
  string(REGEX REPLACE "\\.cc$" "" rel ${rel})
  string(REPLACE "/" "_" name ${rel})
  tarel_host_test(host_${name} ${src})
endforeach()
