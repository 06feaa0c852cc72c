# Boots of the images under QEMU, judged by scripts/ktest-runner.py.
set(RUNNER ${Python3_EXECUTABLE} ${TOP}/scripts/ktest-runner.py)
set(TIMG ${CMAKE_BINARY_DIR}/sysimage-test)
set(NIMG ${CMAKE_BINARY_DIR}/sysimage)

# tarel_boot_test(NAME ARGS...): one boot.
function(tarel_boot_test name)
  add_test(NAME ${name} COMMAND ${RUNNER} ${ARGN})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS boot)
endfunction()

# Every in-kernel suite.
tarel_boot_test(ktest_all --image ${TIMG} --append "earlyprintk=serial ktest=all")
# The same suites with the image entered 2 MiB above its link address.
tarel_boot_test(ktest_moved --image ${CMAKE_BINARY_DIR}/sysimage-test-moved
  --append "earlyprintk=serial ktest=head64" --expect "phys_base=0x200000")

# The runner itself: each kind of failure must be caught.
tarel_boot_test(runner_catches_failed_case --image ${TIMG}
  --append "earlyprintk=serial ktest=selftest_fail" --want-failure case)
tarel_boot_test(runner_catches_early_exception --image ${TIMG}
  --append "earlyprintk=serial ktest=selftest_panic" --want-failure early-exception
  --expect "PANIC: early exception 0x0d IP 10:")
tarel_boot_test(runner_catches_hang --image ${TIMG} --timeout 20
  --append "earlyprintk=serial ktest=selftest_hang" --want-failure hang)

# The ordinary image: banner and command line, on the first or second port.
tarel_boot_test(boot_banner_and_cmdline --image ${NIMG} --boot --timeout 60
  --append "earlyprintk=serial foo=bar"
  --expect "Tarel version [^ ]+ " --line "Kernel command line: earlyprintk=serial foo=bar")
tarel_boot_test(boot_earlyprintk_second_port --image ${NIMG} --boot --timeout 60
  --serial-ports 2 --port 2 --append "earlyprintk=serial,ttyS1,115200"
  --line "Kernel command line: earlyprintk=serial,ttyS1,115200")
