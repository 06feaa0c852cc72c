# User-space tests: static programs and scripts packed into an initial
# archive with Debian's static busybox.  The archive is also the default of
# "make run".
set(USER_DIR ${CMAKE_BINARY_DIR}/user)
set(BUSYBOX /bin/busybox)
file(GLOB user_programs CONFIGURE_DEPENDS ${TOP}/tests/user/*.c)
set(user_items bin/ dev/ proc/ sys/ tests/ bin/busybox=${BUSYBOX} bin/sh=@busybox
    bin/poweroff=@busybox init=${TOP}/tests/user/init)
set(user_bins)
foreach(src ${user_programs})
  get_filename_component(prog ${src} NAME_WE)
  add_custom_command(OUTPUT ${USER_DIR}/${prog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${USER_DIR}
    COMMAND ${CMAKE_C_COMPILER} -static -O2 -Wall -o ${USER_DIR}/${prog} ${src}
    DEPENDS ${src} COMMENT "User-space test program ${prog}")
  list(APPEND user_bins ${USER_DIR}/${prog})
  list(APPEND user_items tests/${prog}=${USER_DIR}/${prog})
endforeach()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/initramfs.cpio
  COMMAND ${Python3_EXECUTABLE} ${TOP}/scripts/mkinitramfs.py -o ${CMAKE_BINARY_DIR}/initramfs.cpio ${user_items}
  DEPENDS ${user_bins} ${TOP}/tests/user/init ${TOP}/scripts/mkinitramfs.py
  COMMENT "Initial archive of the user-space tests")
add_custom_target(initramfs ALL DEPENDS ${CMAKE_BINARY_DIR}/initramfs.cpio)

# Plumbing until programs can run: the archive holds what it should, and an
# image booted with it gets through its start-up as far as it goes.
add_test(NAME user_archive_contents
  COMMAND sh -c "cpio -it < ${CMAKE_BINARY_DIR}/initramfs.cpio 2>/dev/null | grep -qx tests/hello && cpio -it < ${CMAKE_BINARY_DIR}/initramfs.cpio 2>/dev/null | grep -qx init")
tarel_boot_test(user_archive_boots --image ${CMAKE_BINARY_DIR}/sysimage --want-failure panic
  --initrd ${CMAKE_BINARY_DIR}/initramfs.cpio --append "earlyprintk=serial"
  --line "Kernel command line: earlyprintk=serial no_timer_check")
