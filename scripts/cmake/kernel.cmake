# The kernel image: build/sysimage (normal) and build/sysimage-test (with the
# in-kernel test suites), each a boot-protocol image made of the set-up stage
# and the flat 64-bit kernel.

# Link order is initcall order within a level: the core services first,
# then the library, then drivers and networking.  The real-mode set-up goes
# first: its early initcall precedes the NMI back-trace handler's.
set(KERNEL_DIRS arch/x86/realmode arch/x86/kernel arch/x86/lib arch/x86/entry arch/x86/mm arch/x86/xen
    arch/x86/platform arch/x86/pci arch/x86/events
    init kernel mm fs ipc security crypto block lib drivers net)

# A compiler cache with a base directory hands the compiler the source
# path relative to the build directory; both spellings map to the top.
# Such a cache may also leave the prefix maps out of its lookup: the
# define below keeps objects built with both maps apart from others.
file(RELATIVE_PATH TOP_FROM_BUILD ${CMAKE_BINARY_DIR} ${TOP})
string(REGEX REPLACE "/$" "" TOP_FROM_BUILD "${TOP_FROM_BUILD}")
if(TOP_FROM_BUILD STREQUAL "")
  set(TOP_FROM_BUILD .)
endif()
set(KERNEL_CXXFLAGS
    -std=gnu++20 -ffreestanding -fno-exceptions -fno-rtti
    -fno-asynchronous-unwind-tables -fno-unwind-tables
    -mcmodel=kernel -mno-red-zone -mgeneral-regs-only -mno-mmx -mno-sse -mno-sse2 -mno-avx
    -fno-pic -fno-pie -fno-stack-protector -fcf-protection=none
    -fno-common -fno-strict-aliasing -fno-delete-null-pointer-checks
    -fno-threadsafe-statics -fno-use-cxa-atexit
    -fno-omit-frame-pointer -O2 -g
    # Source files name themselves from the top of the tree (WARN, BUG).
    -fmacro-prefix-map=${TOP}/= -fmacro-prefix-map=${TOP_FROM_BUILD}/= -DTAREL_PREFIX_MAPS=2
    -nostdinc -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers
    -Wno-sign-compare -Wno-pointer-arith -Wno-invalid-offsetof
    -Werror=return-type -Werror=implicit-fallthrough -Werror=format)
set(KERNEL_ASMFLAGS -D__ASSEMBLY__ -nostdinc -fno-pic -fno-pie)

set(kernel_sources)
set(ktest_sources)
foreach(dir ${KERNEL_DIRS})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
       ${TOP}/${dir}/*.cc ${TOP}/${dir}/*.S)
  list(APPEND kernel_sources ${found})
endforeach()
# In-kernel test suites and benchmarks live beside their code as *_ktest.cc
# and *_bench.cc, or under tests/ktest; they go into the test image only.
set(ktest_sources ${kernel_sources})
list(FILTER ktest_sources INCLUDE REGEX "_(ktest|bench)\\.cc$")
file(GLOB_RECURSE more_ktests CONFIGURE_DEPENDS ${TOP}/tests/ktest/*.cc)
list(APPEND ktest_sources ${more_ktests})
list(FILTER kernel_sources EXCLUDE REGEX "_(ktest|bench)\\.cc$")
list(FILTER kernel_sources EXCLUDE REGEX "\\.lds\\.S$")
# The real-mode blob is built on its own (below) and embedded whole.
list(FILTER kernel_sources EXCLUDE REGEX "^${TOP}/arch/x86/realmode/rm/")
# The start-up sequence's end differs between the two images.
set(kernel_main ${TOP}/init/main.cc)
list(REMOVE_ITEM kernel_sources ${kernel_main})
# Temporary: the fair balancer joins the images with the fair class; while
# the FIFO stand-in fills the fair slot, weak stand-ins in
# kernel/sched/hotplug.cc answer for it.
if(EXISTS ${TOP}/kernel/sched/fair_fifo.cc)
  list(REMOVE_ITEM kernel_sources ${TOP}/kernel/sched/fair_balance.cc)
endif()

# The early initcalls of the soft-interrupt threads (kernel/softirq.cc),
# the scheduler's boot CPU set-up (migration_init, kernel/sched/hotplug.cc),
# RCU's threads (kernel/rcu) and the high-resolution timer thread
# (kernel/time) run in that order, as the initcall catalogue orders them:
# the scheduler's hot-plug steps and then kernel/rcu link right after
# kernel/softirq.cc.
set(rcu_sources ${kernel_sources})
list(FILTER rcu_sources INCLUDE REGEX "^${TOP}/kernel/rcu/")
list(REMOVE_ITEM kernel_sources ${rcu_sources} ${TOP}/kernel/sched/hotplug.cc)
# Within kernel/rcu, update.cc comes first: its early initcall (stall
# warnings' panic notifier) precedes SRCU's announcement and the tree's
# threads, and its core one (the run-time mode) precedes the tasks-RCU
# thread's.
list(REMOVE_ITEM rcu_sources ${TOP}/kernel/rcu/update.cc)
list(INSERT rcu_sources 0 ${TOP}/kernel/rcu/update.cc)
list(FIND kernel_sources ${TOP}/kernel/softirq.cc softirq_at)
math(EXPR softirq_at "${softirq_at} + 1")
list(INSERT kernel_sources ${softirq_at} ${TOP}/kernel/sched/hotplug.cc ${rcu_sources})

# PID namespaces link after kernel/time: their device initcall follows the
# clock-event devices' in the catalogue.
list(REMOVE_ITEM kernel_sources ${TOP}/kernel/pid_namespace.cc)
set(time_sources ${kernel_sources})
list(FILTER time_sources INCLUDE REGEX "^${TOP}/kernel/time/")
list(GET time_sources -1 last_time_source)
list(FIND kernel_sources ${last_time_source} time_end)
math(EXPR time_end "${time_end} + 1")
list(INSERT kernel_sources ${time_end} ${TOP}/kernel/pid_namespace.cc)

# The library's hashes and ciphers (lib/crypto) link after the rest of
# the library: their self-test is the last of its device initcalls in the
# catalogue.
set(lib_crypto_sources ${kernel_sources})
list(FILTER lib_crypto_sources INCLUDE REGEX "^${TOP}/lib/crypto/")
list(REMOVE_ITEM kernel_sources ${lib_crypto_sources})
set(lib_sources ${kernel_sources})
list(FILTER lib_sources INCLUDE REGEX "^${TOP}/lib/")
list(GET lib_sources -1 last_lib_source)
list(FIND kernel_sources ${last_lib_source} lib_end)
math(EXPR lib_end "${lib_end} + 1")
list(INSERT kernel_sources ${lib_end} ${lib_crypto_sources})

# Within crypto, the units with initcalls link first and in the initcall
# catalogue's order (the work queue before the manager at subsys level,
# the /proc text, then the algorithms at device level); the rest follow
# in name order.
set(CRYPTO_INITCALL_UNITS crypto_wq algboss proc dh rsa hmac crypto_null md5 sha1_generic
    sha256_generic aes_generic deflate crct10dif_generic lzo)
set(crypto_ordered)
foreach(unit ${CRYPTO_INITCALL_UNITS})
  if(EXISTS ${TOP}/crypto/${unit}.cc)
    list(APPEND crypto_ordered ${TOP}/crypto/${unit}.cc)
  endif()
endforeach()
list(REMOVE_ITEM kernel_sources ${crypto_ordered})
set(crypto_at -1)
list(LENGTH kernel_sources nr_sources)
foreach(i RANGE ${nr_sources})
  if(i LESS nr_sources)
    list(GET kernel_sources ${i} src)
    if(src MATCHES "^${TOP}/crypto/")
      set(crypto_at ${i})
      break()
    endif()
  endif()
endforeach()
list(INSERT kernel_sources ${crypto_at} ${crypto_ordered})

set(KERNEL_INCLUDES ${TOP}/include ${CMAKE_BINARY_DIR}/include)

# Release, builder, compiler and build version for the banner.
add_custom_target(compile_h
  COMMAND ${TOP}/scripts/mkcompile_h.sh ${CMAKE_BINARY_DIR}/include/generated/compile.h ${CMAKE_CXX_COMPILER}
  BYPRODUCTS ${CMAKE_BINARY_DIR}/include/generated/compile.h
  COMMENT "Build identification")

# The instruction decoder's attribute tables, generated from the opcode map
# (nothing generated is kept in the tree).
set(INAT_TABLES ${CMAKE_BINARY_DIR}/include/generated/inat-tables.h)
add_custom_command(OUTPUT ${INAT_TABLES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/include/generated
  COMMAND ${Python3_EXECUTABLE} ${TOP}/scripts/gen-inat-tables.py
          ${TOP}/arch/x86/lib/x86-opcode-map.txt ${INAT_TABLES}
  DEPENDS ${TOP}/scripts/gen-inat-tables.py ${TOP}/arch/x86/lib/x86-opcode-map.txt
  COMMENT "Generating the opcode attribute tables")
add_custom_target(inat_tables DEPENDS ${INAT_TABLES})

# The real-mode blob: 16/32-bit code linked at 0 of its own segment,
# assembled apart from the kernel, its relocations collected from the
# link and both embedded between real_mode_blob and real_mode_blob_end.
set(RM_DIR ${CMAKE_BINARY_DIR}/realmode)
set(RM_SRC ${TOP}/arch/x86/realmode/rm/trampoline.S)
set(RM_LDS ${TOP}/arch/x86/realmode/rm/rm.lds)
set(RM_PIGGY ${RM_DIR}/rmpiggy.S)
add_custom_command(OUTPUT ${RM_PIGGY} ${RM_DIR}/rm.bin ${RM_DIR}/rm.relocs
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RM_DIR}
  COMMAND ${CMAKE_C_COMPILER} -m32 -c -nostdinc -D__ASSEMBLY__ -fno-pic ${RM_SRC} -o ${RM_DIR}/rm.o
  COMMAND ${CMAKE_LINKER} -m elf_i386 --emit-relocs -T ${RM_LDS} ${RM_DIR}/rm.o -o ${RM_DIR}/rm.elf
  COMMAND ${CMAKE_OBJCOPY} -O binary ${RM_DIR}/rm.elf ${RM_DIR}/rm.bin
  COMMAND ${Python3_EXECUTABLE} ${TOP}/scripts/mkrealmode.py --elf ${RM_DIR}/rm.elf
          --bin ${RM_DIR}/rm.bin --relocs ${RM_DIR}/rm.relocs -o ${RM_PIGGY}
  DEPENDS ${RM_SRC} ${RM_LDS} ${TOP}/scripts/mkrealmode.py
  COMMENT "Building the real-mode blob")
set_source_files_properties(${RM_PIGGY} PROPERTIES GENERATED TRUE
  OBJECT_DEPENDS "${RM_DIR}/rm.bin;${RM_DIR}/rm.relocs")
list(APPEND kernel_sources ${RM_PIGGY})

add_library(kobjs OBJECT ${kernel_sources})
add_dependencies(kobjs inat_tables)
target_include_directories(kobjs PRIVATE ${KERNEL_INCLUDES})
add_dependencies(kobjs compile_h)
target_compile_options(kobjs PRIVATE
  $<$<COMPILE_LANGUAGE:CXX>:${KERNEL_CXXFLAGS}>
  $<$<COMPILE_LANGUAGE:ASM>:${KERNEL_ASMFLAGS}>)

# The compression libraries, one resident component of both images.
include(${TOP}/scripts/cmake/libs.cmake)

set(KERNEL_LDS ${CMAKE_BINARY_DIR}/image.lds)
add_custom_command(OUTPUT ${KERNEL_LDS}
  COMMAND ${CMAKE_CXX_COMPILER} -E -P -undef -x c -D__ASSEMBLY__ -I${TOP}/include
          ${TOP}/arch/x86/kernel/image.lds.S -o ${KERNEL_LDS}
  DEPENDS ${TOP}/arch/x86/kernel/image.lds.S
  COMMENT "Preprocessing the kernel linker script")
add_custom_target(kernel_lds DEPENDS ${KERNEL_LDS})

# The set-up stage that stands in for the boot loader's last step.
set(SETUP_LDS ${TOP}/arch/x86/boot/setup.ld)
add_executable(setup.elf ${TOP}/arch/x86/boot/header.S)
target_include_directories(setup.elf PRIVATE ${KERNEL_INCLUDES})
target_compile_options(setup.elf PRIVATE ${KERNEL_ASMFLAGS} -m64)
target_link_options(setup.elf PRIVATE -nostdlib -static -no-pie -Wl,-T,${SETUP_LDS}
  -Wl,--build-id=none -Wl,-z,noexecstack)
set_target_properties(setup.elf PROPERTIES LINK_DEPENDS ${SETUP_LDS})

# The kernel link options, shared by every pass of the image link.
set(KERNEL_LINK_FLAGS -nostdlib -static -no-pie
  -Wl,-T,${KERNEL_LDS} -Wl,--build-id=none -Wl,-z,max-page-size=4096
  -Wl,-z,noexecstack -Wl,--no-warn-rwx-segments)

# An image is linked in three passes (scripts/link-image.py): first with
# empty tables, then twice more with the symbol table and the ORC unwind
# tables made from the previous pass.  The ORC tables come from the
# compiler's call-frame information in .debug_frame, so kernel units keep
# -g.
function(tarel_image name main_defs extra_sources load_addr)
  add_library(${name}_main OBJECT ${kernel_main} ${extra_sources})
  target_include_directories(${name}_main PRIVATE ${KERNEL_INCLUDES})
  target_compile_options(${name}_main PRIVATE ${KERNEL_CXXFLAGS})
  target_compile_definitions(${name}_main PRIVATE ${main_defs})
  add_executable(${name}.pass1.elf $<TARGET_OBJECTS:kobjs> $<TARGET_OBJECTS:klibs>
    $<TARGET_OBJECTS:${name}_main> ${TOP}/scripts/kallsyms-stub.S)
  set_source_files_properties(${TOP}/scripts/kallsyms-stub.S PROPERTIES
    COMPILE_OPTIONS "${KERNEL_ASMFLAGS}")
  set_target_properties(${name}.pass1.elf PROPERTIES LINKER_LANGUAGE CXX LINK_DEPENDS ${KERNEL_LDS})
  add_dependencies(${name}.pass1.elf kernel_lds)
  target_link_options(${name}.pass1.elf PRIVATE ${KERNEL_LINK_FLAGS})
  set(elf ${CMAKE_BINARY_DIR}/${name}.elf)
  list(TRANSFORM KERNEL_LINK_FLAGS PREPEND "--link-flag=" OUTPUT_VARIABLE link_flag_args)
  add_custom_command(OUTPUT ${elf}
    COMMAND ${Python3_EXECUTABLE} ${TOP}/scripts/link-image.py
            --cxx ${CMAKE_CXX_COMPILER} --pass1 $<TARGET_FILE:${name}.pass1.elf>
            --work ${CMAKE_BINARY_DIR}/${name}.link -o ${elf}
            ${link_flag_args}
            $<TARGET_OBJECTS:kobjs> $<TARGET_OBJECTS:klibs> $<TARGET_OBJECTS:${name}_main>
    DEPENDS ${name}.pass1.elf ${TOP}/scripts/link-image.py ${TOP}/scripts/kallsyms.py
            ${TOP}/scripts/orc_gen.py ${TOP}/scripts/elf64.py
    COMMAND_EXPAND_LISTS VERBATIM
    COMMENT "Linking ${name}.elf with its symbol and unwind tables")
  add_custom_target(${name}_elf DEPENDS ${elf})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}
    COMMAND ${Python3_EXECUTABLE} ${TOP}/scripts/mkimage.py
            --setup $<TARGET_FILE:setup.elf> --kernel ${elf}
            --load-addr ${load_addr} -o ${CMAKE_BINARY_DIR}/${name}
    DEPENDS setup.elf ${elf} ${TOP}/scripts/mkimage.py
    COMMENT "Making ${name}")
  add_custom_target(${name}_image ALL DEPENDS ${CMAKE_BINARY_DIR}/${name})
endfunction()

tarel_image(sysimage "" "" 0x1000000)
tarel_image(sysimage-test "CONFIG_KTEST=1" "${ktest_sources}" 0x1000000)
# The same test kernel entered 2 MiB above its link address.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/sysimage-test-moved
  COMMAND ${Python3_EXECUTABLE} ${TOP}/scripts/mkimage.py
          --setup $<TARGET_FILE:setup.elf> --kernel ${CMAKE_BINARY_DIR}/sysimage-test.elf
          --load-addr 0x1200000 -o ${CMAKE_BINARY_DIR}/sysimage-test-moved
  DEPENDS setup.elf ${CMAKE_BINARY_DIR}/sysimage-test.elf ${TOP}/scripts/mkimage.py)
add_custom_target(sysimage-test-moved_image ALL DEPENDS ${CMAKE_BINARY_DIR}/sysimage-test-moved)
