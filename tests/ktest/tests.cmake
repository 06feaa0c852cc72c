# Boots of the images under QEMU, judged by scripts/ktest-runner.py.
set(RUNNER ${Python3_EXECUTABLE} ${TOP}/scripts/ktest-runner.py)
set(TIMG ${CMAKE_BINARY_DIR}/sysimage-test)
set(NIMG ${CMAKE_BINARY_DIR}/sysimage)

# tarel_boot_test(NAME ARGS...): one boot.  A hang is judged by the
# runner's one time limit (HANG_LIMIT in scripts/ktest-runner.py), so it
# fails alike under make test, ctest and the runner run by hand; ctest's
# own time-out is only a backstop above it.
function(tarel_boot_test name)
  add_test(NAME ${name} COMMAND ${RUNNER} ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS boot)
endfunction()

# Every in-kernel suite, with guest time following the instructions
# executed (--exact-time), so that the cases that judge time run too.
# Locks that sleep are never taken where sleeping is forbidden.
tarel_boot_test(ktest_all --image ${TIMG} --exact-time --append "earlyprintk=serial ktest=all"
  --expect "^initcall .* returned with disabled interrupts $"
  --forbid "BUG: scheduling while atomic:")
# The same on two and on four processors of one package, in parallel on
# the host (instruction counting would run them one at a time): each case
# starts on the boot processor, and the others run their own ticks,
# threads and calls meanwhile.  Guest time follows the host here, so the
# cases that judge time are skipped; ktest_timed_smp4 runs them on four
# processors with exact time.
tarel_boot_test(ktest_all_smp2 --image ${TIMG} --smp 2,sockets=1,cores=2,threads=1
  --append "earlyprintk=serial ktest=all"
  --expect "^initcall .* returned with disabled interrupts $"
  --forbid "BUG: scheduling while atomic:")
tarel_boot_test(ktest_all_smp4 --image ${TIMG} --smp 4,sockets=1,cores=4,threads=1
  --append "earlyprintk=serial ktest=all"
  --expect "^initcall .* returned with disabled interrupts $"
  --forbid "BUG: scheduling while atomic:")
tarel_boot_test(ktest_timed_smp4 --image ${TIMG} --smp 4,sockets=1,cores=4,threads=1 --exact-time
  --append "earlyprintk=serial ktest=timed" --forbid "BUG: scheduling while atomic:")
# Every lock kind under contention from one thread per processor, with
# exact totals: with the hypervisor bit, where spinlocks test and set, and
# without it, where they queue.
set(SMP4 4,sockets=1,cores=4,threads=1)
tarel_boot_test(ktest_locking_smp4 --image ${TIMG} --smp ${SMP4}
  --append "earlyprintk=serial ktest=locking_smp" --forbid "^WARNING:")
tarel_boot_test(ktest_locking_smp4_queued --image ${TIMG} --smp ${SMP4} --cpu Nehalem-v1,-hypervisor
  --append "earlyprintk=serial ktest=locking_smp" --forbid "^WARNING:")
# Wake-up round trips across processors: a lost wake-up hangs this boot
# alone, and the runner names the case.
tarel_boot_test(ktest_sched_wake_smp4 --image ${TIMG} --smp ${SMP4}
  --append "earlyprintk=serial ktest=sched_wake_smp")
# Readers on three processors against an updater on the fourth, grace
# periods ended by each processor's own reports, and the barrier.
tarel_boot_test(ktest_rcu_smp4 --image ${TIMG} --smp ${SMP4}
  --append "earlyprintk=serial ktest=rcu_smp" --forbid "^WARNING:" --forbid "^BUG:")
# Busy threads with masks of one or two processors while the balancer
# moves them: never outside their masks.
tarel_boot_test(ktest_sched_balance_smp4 --image ${TIMG} --smp ${SMP4}
  --append "earlyprintk=serial ktest=sched_balance_smp" --forbid "^WARNING:")
# Stop-machine holding every other processor, and the freeze of the
# non-boot processors with and without a processor that refuses to go.
tarel_boot_test(ktest_cpu_smp4 --image ${TIMG} --smp ${SMP4}
  --append "earlyprintk=serial ktest=stop_machine,cpu_freeze")
# The same suites with the image entered 2 MiB above its link address.
tarel_boot_test(ktest_moved --image ${CMAKE_BINARY_DIR}/sysimage-test-moved
  --append "earlyprintk=serial ktest=head64" --expect "phys_base=0x200000")

# The runner itself: each kind of failure must be caught.  A failed
# comparison prints both of its values.
tarel_boot_test(runner_catches_failed_case --image ${TIMG}
  --append "earlyprintk=serial ktest=selftest_fail" --want-failure case
  --expect "selftest.cc:[0-9]+: expected two == -3 \\(left: 2, right: -3\\)$"
  --expect "selftest.cc:[0-9]+: expected 40UL \\+ two < 7UL \\(left: 42 \\(0x2a\\), right: 7\\)$")
tarel_boot_test(runner_catches_early_exception --image ${TIMG}
  --append "earlyprintk=serial ktest_early_fault" --want-failure early-exception
  --expect "PANIC: early exception 0x0d IP 10:")
# The hang verdict itself, with a shorter limit so that proving it costs
# less than a real hang would.
tarel_boot_test(runner_catches_hang --image ${TIMG} --timeout 20
  --append "earlyprintk=serial ktest=selftest_hang" --want-failure hang)
# The verdict names the case that hung.
set_tests_properties(runner_catches_hang PROPERTIES
  PASS_REGULAR_EXPRESSION "hung in case selftest_hang\\.hanging_case -> ok")

# Every boot option the image registers, read at build time from the
# linked image's own tables, given each of a table of hostile values: the
# test image must reach its verdict with no crash, warning or hang, or end
# in the panic an option is meant to stop with (scripts/option-fuzz.py).
set(BOOT_OPTIONS ${CMAKE_BINARY_DIR}/boot-options.txt)
add_custom_command(OUTPUT ${BOOT_OPTIONS}
  COMMAND ${Python3_EXECUTABLE} ${TOP}/scripts/list-boot-options.py ${NIMG}.elf -o ${BOOT_OPTIONS}
  DEPENDS ${NIMG}.elf ${TOP}/scripts/list-boot-options.py ${TOP}/scripts/elf64.py
  COMMENT "Listing the boot options of sysimage")
add_custom_target(boot_options ALL DEPENDS ${BOOT_OPTIONS})
add_test(NAME boot_options_hostile_values
  COMMAND ${Python3_EXECUTABLE} ${TOP}/scripts/option-fuzz.py --image ${TIMG} --options ${BOOT_OPTIONS})
set_tests_properties(boot_options_hostile_values PROPERTIES LABELS boot)
# possible_cpus=0 leaves the boot processor possible, with a warning.
tarel_boot_test(boot_possible_cpus_zero --image ${TIMG}
  --append "earlyprintk=serial possible_cpus=0 ktest=percpu"
  --line "smpboot: possible_cpus=0 allows no processor: the boot CPU stays possible"
  --line "smpboot: Allowing 1 CPUs, 0 hotplug CPUs")

# The ordinary image: banner and command line, on the first or second port;
# start-up's pools are all made.  No program can run yet, so start-up ends
# in the panic for a missing init.
set(NO_INIT "Kernel panic - not syncing: No working init found.  Try passing init= option to kernel. See Tarel Documentation/admin-guide/init.rst for guidance.")
tarel_boot_test(boot_banner_and_cmdline --image ${NIMG} --want-failure panic
  --append "earlyprintk=serial foo=bar"
  --expect "^Tarel version [^ ]+ " --line "Kernel command line: earlyprintk=serial foo=bar no_timer_check"
  --line "${NO_INIT}" --forbid "BUG: scheduling while atomic:"
  --forbid "SG_POOL:" --forbid "^alg: " --forbid "^testmgr: ")
# With the self-tests off every registration passes untested, saying so once.
tarel_boot_test(boot_cryptomgr_notests --image ${NIMG} --want-failure panic
  --append "earlyprintk=serial cryptomgr.notests=1" --line "${NO_INIT}"
  --line "alg: self-tests disabled" --forbid "^alg: (?!self-tests disabled$)")
tarel_boot_test(boot_earlyprintk_second_port --image ${NIMG} --want-failure panic
  --serial-ports 2 --port 2 --append "earlyprintk=serial,ttyS1,115200"
  --line "Kernel command line: earlyprintk=serial,ttyS1,115200 no_timer_check")
# A value ending in a keyword: the scan stops at its end, so the next word
# ("console=ttyS0") is not taken for a second early console.
tarel_boot_test(boot_earlyprintk_value_end --image ${NIMG} --want-failure panic
  --append "earlyprintk=serial console=ttyS0" --line "${NO_INIT}"
  --forbid "earlyprintk= .* already used")
# initcall_debug frames every initcall with its timing lines (the time
# is in microseconds, of jiffies resolution while the tick is periodic); a
# blacklisted initcall neither runs nor prints its "calling" line.
tarel_boot_test(boot_initcall_debug --image ${NIMG} --want-failure panic
  --append "earlyprintk=serial initcall_debug ignore_loglevel initcall_blacklist=release_early_probes"
  --expect "^calling  init_per_zone_wmark_min\\+0x0/0x[0-9a-f]+ @ 1$"
  --expect "^initcall init_per_zone_wmark_min\\+0x0/0x[0-9a-f]+ returned 0 after [0-9]+ usecs$"
  --forbid "calling  release_early_probes" --forbid "^initcall release_early_probes" --line "${NO_INIT}")
# Words after "--" and unknown words go to the first program; init= fails
# at once without trying the fall-back programs.
tarel_boot_test(boot_requested_init_fails --image ${NIMG} --want-failure panic
  --append "earlyprintk=serial init=/bin/true"
  --line "Run /bin/true as init process"
  --line "Kernel panic - not syncing: Requested init /bin/true failed (error -2).")
tarel_boot_test(boot_rodata_off --image ${NIMG} --want-failure panic
  --append "earlyprintk=serial rodata=off" --line "Kernel memory protection disabled.")
tarel_boot_test(boot_too_many_env --image ${NIMG} --want-failure panic
  --append "earlyprintk=serial e1=1 e2=1 e3=1 e4=1 e5=1 e6=1 e7=1 e8=1 e9=1 e10=1 e11=1 e12=1 e13=1 e14=1 e15=1 e16=1 e17=1 e18=1 e19=1 e20=1 e21=1 e22=1 e23=1 e24=1 e25=1 e26=1 e27=1 e28=1 e29=1 e30=1 e31=1 e32=1"
  --line "Kernel panic - not syncing: Too many boot env vars at `e32=1'")

# The FPU: FXSAVE on the pinned model; XSAVE with the "max" model's
# components on four processors; a component taken away by its capability
# number; XSAVE turned off.
# With them the code patching suite: the pinned model takes the K8 no-ops
# and has no XSAVE, -cpu max takes XSAVEOPT at the FPU's save sites.
tarel_boot_test(ktest_fpu_fxsave --image ${TIMG} --smp 2,sockets=1,cores=2,threads=1
  --append "earlyprintk=serial ktest=fpu,alternatives debug-alternative ignore_loglevel"
  --line "x86/fpu: x87 FPU will use FXSAVE"
  --expect "^apply_alternatives: alt table ")
tarel_boot_test(ktest_fpu_cpu_max --image ${TIMG} --cpu max --smp 4,sockets=1,cores=4,threads=1
  --append "earlyprintk=serial ktest=fpu,alternatives"
  --line "x86/fpu: Supporting XSAVE feature 0x001: 'x87 floating point registers'"
  --line "x86/fpu: Supporting XSAVE feature 0x002: 'SSE registers'"
  --line "x86/fpu: Supporting XSAVE feature 0x004: 'AVX registers'"
  --line "x86/fpu: Supporting XSAVE feature 0x008: 'MPX bounds registers'"
  --line "x86/fpu: Supporting XSAVE feature 0x010: 'MPX CSR'"
  --line "x86/fpu: Supporting XSAVE feature 0x200: 'Protection Keys User registers'"
  --line "x86/fpu: xstate_offset[2]:  576, xstate_sizes[2]:  256"
  --line "x86/fpu: xstate_offset[3]:  960, xstate_sizes[3]:   64"
  --line "x86/fpu: xstate_offset[4]: 1024, xstate_sizes[4]:   64"
  --line "x86/fpu: xstate_offset[9]: 2688, xstate_sizes[9]:    8"
  --line "x86/fpu: Enabled xstate features 0x21f, context size is 2696 bytes, using 'standard' format."
  --forbid "XSAVE consistency problem")
tarel_boot_test(ktest_fpu_clearcpuid_pku --image ${TIMG} --cpu max
  --append "earlyprintk=serial ktest=fpu clearcpuid=515"
  --line "Clearing CPUID bits: pku"
  --line "x86/fpu: Enabled xstate features 0x1f, context size is 1088 bytes, using 'standard' format.")
tarel_boot_test(ktest_fpu_noxsave --image ${TIMG} --cpu max
  --append "earlyprintk=serial ktest=fpu noxsave"
  --line "x86/fpu: x87 FPU will use FXSAVE")

# Processor identification against CPUID on several QEMU models, and the
# mitigation lines each model gets.
# The user-access window opens and closes under SMAP, which only this
# model has.
tarel_boot_test(cpuid_cpu_max --image ${TIMG} --cpu max
  --append "earlyprintk=serial ktest=cpuid,uaccess"
  --line "x86/cpu: Activated the Intel User Mode Instruction Prevention (UMIP) CPU feature")
tarel_boot_test(cpuid_cpu_max_nopku --image ${TIMG} --cpu max
  --append "earlyprintk=serial ktest=cpuid nopku"
  --line "x86: 'nopku' specified, disabling Memory Protection Keys")
tarel_boot_test(cpuid_cpu_qemu64 --image ${TIMG} --cpu qemu64
  --append "earlyprintk=serial ktest=cpuid"
  --line "Spectre V2 : Mitigation: Retpolines")
tarel_boot_test(cpuid_cpu_skylake --image ${TIMG} --cpu Skylake-Client
  --append "earlyprintk=serial ktest=cpuid"
  --line "RETBleed: Vulnerable"
  --line "MDS: Vulnerable: Clear CPU buffers attempted, no microcode"
  --line "MMIO Stale Data: Vulnerable: Clear CPU buffers attempted, no microcode"
  --line "SRBDS: Unknown: Dependent on hypervisor status")
tarel_boot_test(cpuid_cpu_skylake_mitigations_off --image ${TIMG} --cpu Skylake-Client
  --append "earlyprintk=serial ktest=cpuid mitigations=off"
  --line "Speculative Store Bypass: Vulnerable" --line "MDS: Vulnerable"
  --line "MMIO Stale Data: Vulnerable"
  --forbid "^Spectre V1 :" --forbid "^RETBleed:" --forbid "^Spectre V2 : Mitigation")
tarel_boot_test(cpuid_cpu_epyc --image ${TIMG} --cpu EPYC
  --append "earlyprintk=serial ktest=cpuid"
  --line "RETBleed: Vulnerable" --forbid "^RETBleed: WARNING"
  --line "Speculative Store Bypass: Mitigation: Speculative Store Bypass disabled via prctl and seccomp")
tarel_boot_test(cpuid_spectre_v2_eibrs_fallback --image ${TIMG} --cpu Skylake-Client
  --append "earlyprintk=serial ktest=cpuid spectre_v2=eibrs"
  --line "Spectre V2 : eibrs selected but CPU doesn't have eIBRS. Switching to AUTO select"
  --line "Spectre V2 : Mitigation: Retpolines")

# WARN and BUG reports through the bug table, the taint a warning leaves,
# once-only sites; the generated symbol table and saved back-traces.
tarel_boot_test(warn_report --image ${TIMG}
  --append "earlyprintk=serial ktest=bug,kallsyms"
  --line "------------[ cut here ]------------"
  --line "bug_ktest: value 42 is not zero"
  --expect "^WARNING: CPU: 0 PID: [0-9]+ at lib/bug_ktest.cc:[0-9]+ warn_helper\\+0x[0-9a-f]+/0x[0-9a-f]+$"
  --expect "^RIP: 0010:warn_helper\\+0x"
  --expect "^RAX: [0-9a-f]+ RBX: [0-9a-f]+ RCX: [0-9a-f]+$"
  --line "Call Trace:"
  --expect "^ warn_with_message_reports_and_continues\\+0x[0-9a-f]+/0x[0-9a-f]+$"
  --expect "^---\\[ end trace [0-9a-f]+ \\]---$"
  --expect "^kernel BUG at lib/bug_ktest.cc:[0-9]+!$")
# A kernel UD2 that is no WARN or BUG site oopses; a die notifier takes the
# event so that the boot goes on.
tarel_boot_test(oops_invalid_opcode --image ${TIMG}
  --append "earlyprintk=serial ktest=selftest_oops" --want-failure oops
  --expect "^invalid opcode: 0000 \\[#1\\] PREEMPT SMP (NO)?PTI$"
  --expect "^invalid opcode: 0000 \\[#2\\] PREEMPT SMP (NO)?PTI$"
  --expect "^RIP: 0010:invalid_opcode_helper\\+0x"
  --line "Call Trace:"
  --expect "^ kernel_ud2_oopses_and_is_taken_by_the_notifier\\+0x"
  --expect "^ktest: 1 passed, 0 failed$")
# panic_on_warn turns a WARN into a panic; with panic=1 the machine
# restarts, which ends QEMU under -no-reboot.
tarel_boot_test(panic_on_warn --image ${TIMG}
  --append "earlyprintk=serial panic_on_warn=1 ktest=selftest_warn" --want-failure panic
  --line "Kernel panic - not syncing: kernel: panic_on_warn set ...")
tarel_boot_test(panic_restarts --image ${TIMG} --exits
  --append "earlyprintk=serial panic_on_warn=1 panic=1 ktest=selftest_warn" --want-failure panic
  --line "Rebooting in 1 seconds..")
# The machine table picks the first restart method: every matching row
# applies, a row that finds its method chosen already stays silent (two
# OptiPlex 745 rows match here), a row for EFI restarts needs the runtime
# services, and any "reboot=" option keeps the table out.
tarel_boot_test(boot_reboot_quirk_rows --image ${NIMG} --want-failure panic
  --append "earlyprintk=serial"
  "--qemu-arg=-smbios" "--qemu-arg=type=1,manufacturer=Dell Inc.,product=OptiPlex 745"
  "--qemu-arg=-smbios" "--qemu-arg=type=2,product=0MM599"
  --line "reboot: Dell OptiPlex 745 series board detected. Selecting BIOS-method for reboots."
  --forbid "Selecting BIOS-method[\\s\\S]*Selecting BIOS-method" --line "${NO_INIT}")
tarel_boot_test(boot_reboot_quirk_keyboard --image ${NIMG} --want-failure panic
  --append "earlyprintk=serial" "--qemu-arg=-smbios" "--qemu-arg=type=1,manufacturer=Acer,product=AOA110"
  --line "reboot: Acer Aspire One A110 series board detected. Selecting KBD-method for reboot."
  --line "${NO_INIT}")
tarel_boot_test(boot_reboot_quirk_pci --image ${NIMG} --want-failure panic
  --append "earlyprintk=serial" "--qemu-arg=-smbios" "--qemu-arg=type=1,manufacturer=Certec,product=BPC600"
  --line "reboot: Certec BPC600 series board detected. Selecting PCI-method for reboots."
  --line "${NO_INIT}")
tarel_boot_test(boot_reboot_quirk_efi_without_runtime --image ${NIMG} --want-failure panic
  --append "earlyprintk=serial"
  "--qemu-arg=-smbios" "--qemu-arg=type=1,manufacturer=Acer,product=TravelMate X514-51T"
  --expect "^DMI: Acer TravelMate X514-51T, BIOS "
  --forbid "series board detected" --line "${NO_INIT}")
tarel_boot_test(boot_reboot_option_skips_quirks --image ${NIMG} --want-failure panic
  --append "earlyprintk=serial reboot=k"
  "--qemu-arg=-smbios" "--qemu-arg=type=1,manufacturer=Dell Inc.,product=OptiPlex 745"
  --expect "^DMI: Dell Inc. OptiPlex 745, BIOS "
  --forbid "series board detected" --line "${NO_INIT}")
# The pointer-hash key comes from the random instruction where the
# processor has one (the pinned model has none: the pool fills it); either
# way plain %p prints hashes once the early initcalls have run.
tarel_boot_test(ktest_vsprintf_random_instruction --image ${TIMG} --cpu max
  --append "earlyprintk=serial ktest=vsprintf")

# Trap table, fix-ups and the trap paths.  The emulated processor faults
# on no RDMSR, but on WRMSR of 0x6e1 with its reserved high half set: the
# unchecked write is reported once; the read report comes from a faulting
# load carrying the same fix-up kind, once for two registers.
tarel_boot_test(ktest_traps --image ${TIMG}
  --append "earlyprintk=serial ktest=traps"
  --expect "^unchecked MSR access error: WRMSR to 0x6e1 \\(tried to write 0x0000000112345678\\) at rIP: 0x[0-9a-f]+ \\(msr_write_faults\\+0x"
  --expect "^unchecked MSR access error: RDMSR from 0x6e1 at rIP: 0x[0-9a-f]+ \\(msr_read_fixups\\+0x"
  --expect "^Call Trace:$"
  --forbid "WRMSR to 0x6e1 \\(tried to write 0x0000000200000000\\)"
  --forbid "RDMSR from 0xc0001234"
  --forbid "NMI received for unknown reason")

# The page allocator: zone set-up lines, random allocations of every order
# with exact free counts, the watermarks after the postcore level; and a
# page freed in a bad state, reported and withheld.
tarel_boot_test(ktest_page_alloc --image ${TIMG}
  --append "earlyprintk=serial ktest=page_alloc"
  --line "Zone ranges:" --line "Early memory node ranges"
  --expect "^  DMA      \\[mem 0x0000000000001000-0x0000000000ffffff\\]$"
  --expect "^Built 1 zonelists, mobility grouping on.  Total pages: [0-9]+$"
  --line "Policy zone: DMA32")
tarel_boot_test(ktest_page_alloc_bad_page --image ${TIMG}
  --append "earlyprintk=serial ktest=selftest_bad_page" --want-failure oops
  --expect "^BUG: Bad page state in process swapper/0  pfn:[0-9a-f]{5,}$"
  --line "page dumped because: PAGE_FLAGS_CHECK_AT_FREE flag(s) set"
  --line "ktest: 1 passed, 0 failed")

# Per-CPU areas for four possible processors, one of them enumerated: every
# copy, the accessors through %gs and the first chunk.
tarel_boot_test(boot_percpu_possible_cpus --image ${TIMG}
  --append "earlyprintk=serial ktest=percpu possible_cpus=4"
  --line "smpboot: Allowing 4 CPUs, 3 hotplug CPUs"
  --expect "^setup_percpu: NR_CPUS:512 nr_cpumask_bits:512 nr_cpu_ids:4 nr_node_ids:1$"
  --expect "^percpu: Embedded [0-9]+ pages/cpu s[0-9]+ r8192 d[0-9]+ u[0-9]+$")
# The direct mapping: 2-MiB pages on the pinned processor; with 1-GiB
# pages and 3 GiB of RAM a whole gigabyte takes one leaf; "nogbpages" or a
# processor without them never uses one.  NX is checked on every leaf.
tarel_boot_test(boot_direct_map --image ${TIMG}
  --append "earlyprintk=serial ktest=direct_map"
  --line "NX (Execute Disable) protection: active")
tarel_boot_test(boot_direct_map_gbpages --image ${TIMG} --cpu max --memory 3G
  --append "earlyprintk=serial ktest=direct_map" --line "Using GB pages for direct mapping")
tarel_boot_test(boot_direct_map_nogbpages --image ${TIMG} --cpu max --memory 3G
  --append "earlyprintk=serial ktest=direct_map nogbpages" --forbid "GB pages")
# The boot loader's initial archive is reserved and reported.
file(WRITE ${CMAKE_BINARY_DIR}/ktest-initrd.bin "not an archive: bytes for the boot loader to place\n")
tarel_boot_test(boot_initrd_reported --image ${TIMG} --initrd ${CMAKE_BINARY_DIR}/ktest-initrd.bin
  --append "earlyprintk=serial ktest=percpu"
  --expect "^RAMDISK: \\[mem 0x[0-9a-f]{8}-0x[0-9a-f]{8}\\]$")
# The slab allocator on the boot processor: its start-up line, the size
# classes and large blocks, bulk frees, memory pools, and the reports of a
# refused per-CPU size, a refused cache flag and a busy cache's destruction.
tarel_boot_test(ktest_slub --image ${TIMG} --append "earlyprintk=serial ktest=slub"
  --expect "^SLUB: HWalign=64, Order=0-3, MinObjects=0, CPUs=1, Nodes=1$"
  --line "illegal size (0) or align (4) for percpu allocation"
  --line "kmem_cache_create(slub_bad_flag) failed with error -22"
  --line "BUG slub_busy (Not tainted): Objects remaining in slub_busy on __kmem_cache_shutdown()"
  --line "kmem_cache_destroy slub_busy: Slab cache still has objects")
# NUMA emulation: two nodes carved from the one real node, each with its
# own zones and zone lists; the allocator suites pass on them.
tarel_boot_test(ktest_page_alloc_numa_fake --image ${TIMG}
  --append "earlyprintk=serial numa=fake=2 ktest=page_alloc"
  --line "No NUMA configuration found"
  --line "Faking node 0 at [mem 0x0000000000000000-0x000000000fffffff] (256MB)"
  --line "Faking node 1 at [mem 0x0000000010000000-0x000000001ffdffff] (255MB)"
  --line "Initmem setup node 1 [mem 0x0000000010000000-0x000000001ffdffff]"
  --expect "^Built 2 zonelists, mobility grouping on.  Total pages: [0-9]+$")
tarel_boot_test(boot_numa_off --image ${NIMG} --want-failure panic
  --append "earlyprintk=serial numa=off"
  --line "NUMA turned off" --line "Faking a node at [mem 0x0000000000000000-0x000000001ffdffff]"
  --expect "^Built 1 zonelists, mobility grouping on.  Total pages: [0-9]+$"
  --line "${NO_INIT}")

# The BIOS memory map of the pinned machine, one line per range of the
# sanitised map, and the options that change it.
tarel_boot_test(boot_e820_map --image ${NIMG} --want-failure panic
  --append "earlyprintk=serial"
  --line "BIOS-provided physical RAM map:"
  --line "BIOS-e820: [mem 0x0000000000000000-0x000000000009fbff] usable"
  --line "BIOS-e820: [mem 0x000000000009fc00-0x000000000009ffff] reserved"
  --line "BIOS-e820: [mem 0x00000000000f0000-0x00000000000fffff] reserved"
  --line "BIOS-e820: [mem 0x0000000000100000-0x000000001ffdffff] usable"
  --line "BIOS-e820: [mem 0x000000001ffe0000-0x000000001fffffff] reserved"
  --line "BIOS-e820: [mem 0x00000000fffc0000-0x00000000ffffffff] reserved"
  --line "last_pfn = 0x1ffe0 max_arch_pfn = 0x400000000"
  --line "${NO_INIT}")
# mem=: no usable range may end at or above 256 MiB.
tarel_boot_test(boot_mem_limit --image ${NIMG} --want-failure panic
  --append "earlyprintk=serial mem=256M"
  --line "user-defined physical RAM map:"
  --line "user: [mem 0x0000000000100000-0x000000000fffffff] usable"
  --line "user: [mem 0x000000001ffe0000-0x000000001fffffff] reserved"
  --line "last_pfn = 0x10000 max_arch_pfn = 0x400000000"
  --forbid "^user: \\[mem 0x[0-9a-f]{16}-0x(?!000000000)[0-9a-f]{16}\\] usable$"
  --line "${NO_INIT}")
tarel_boot_test(boot_memmap_exactmap_alone --image ${NIMG} --want-failure panic
  --append "earlyprintk=serial memmap=exactmap"
  --line "Invalid user supplied memory map"
  --line "Kernel panic - not syncing: Invalid user supplied memory map")
tarel_boot_test(boot_memmap_user_map --image ${NIMG} --want-failure panic
  --append "earlyprintk=serial memmap=exactmap,640K@0,255M@1M memmap=16M$64M"
  --line "user: [mem 0x0000000000000000-0x000000000009ffff] usable"
  --line "user: [mem 0x0000000000100000-0x0000000003ffffff] usable"
  --line "user: [mem 0x0000000004000000-0x0000000004ffffff] reserved"
  --line "user: [mem 0x0000000005000000-0x000000000fffffff] usable"
  --forbid "^user: .*-0x000000001f"
  --line "${NO_INIT}")
# The same on four possible processors and two nodes: per-node records for
# both nodes from the start, transaction ids for every processor.
tarel_boot_test(ktest_slub_numa --image ${TIMG}
  --append "earlyprintk=serial ktest=slub possible_cpus=4 numa=fake=2"
  --expect "^SLUB: HWalign=64, Order=0-3, MinObjects=0, CPUs=4, Nodes=2$")
# The page cache on one processor and on two (the insertion race and the
# shared wait-queue bucket need the second); no page is left mapped or
# dirty when it leaves the cache.
tarel_boot_test(ktest_pagecache --image ${TIMG}
  --append "earlyprintk=serial ktest=pagecache"
  --forbid "BUG: Bad page cache" --forbid "Bad page state")
tarel_boot_test(ktest_pagecache_smp2 --image ${TIMG} --smp 2,sockets=1,cores=2,threads=1
  --append "earlyprintk=serial ktest=pagecache"
  --forbid "BUG: Bad page cache" --forbid "Bad page state")
# Page release and the shrinkers on two processors, four possible ones and
# two nodes: each node keeps its own deferred shrinker work.
tarel_boot_test(ktest_page_release_shrinker --image ${TIMG} --smp 2,sockets=1,cores=2,threads=1
  --append "earlyprintk=serial ktest=page_release,shrinker possible_cpus=4 numa=fake=2"
  --forbid "Bad page state" --expect "^WARNING: CPU: [0-9]+ PID: [0-9]+ at mm/swap.cc:[0-9]+ get_kernel_pages[.+]")
# The page layout of the per-CPU areas ("percpu_alloc=page"): every unit
# page mapped into an early kernel virtual area, with its summary line and
# the layout dump; the per-CPU suites pass on it, dynamic chunks included.
tarel_boot_test(boot_percpu_page_layout --image ${TIMG}
  --append "earlyprintk=serial ktest=percpu,percpu_chunks possible_cpus=4 percpu_alloc=page loglevel=8"
  --expect "^percpu: [0-9]+ 4K pages/cpu s[0-9]+ r8192 d[0-9]+$"
  --expect "^pcpu-alloc: s[0-9]+ r8192 d[0-9]+ u[0-9]+ alloc=[0-9]+\\*4096$"
  --expect "^pcpu-alloc: \\[0\\] 0 \\[0\\] 1 \\[0\\] 2 \\[0\\] 3 $"
  --forbid "Embedded")
# Dynamic per-CPU memory spilling into chunks made at run time, with the
# embedded layout.
tarel_boot_test(ktest_percpu_chunks --image ${TIMG}
  --append "earlyprintk=serial ktest=percpu_chunks possible_cpus=4")
# The page-table dump of a crafted table (user half, hypervisor hole, size
# units, the PAT bit at both levels, the ESPfix line limit) and the W+X
# check's counts and report.
tarel_boot_test(ktest_dump_pagetables --image ${TIMG}
  --append "earlyprintk=serial ktest=dump_pagetables"
  --line "---[ User Space ]---"
  --line "0x0000000000000000-0xffff800000000000    16777088T                               pgd"
  --line "---[ Kernel Space ]---"
  --line "0xffff800000000000-0xffff880000000000           8T                               pgd"
  --line "---[ LDT remap ]---"
  --line "0xffff880000000000-0xffff880080000000           2G     RW         PSE     GLB NX pud"
  --line "0xffff880080000000-0xffff888000000000         510G                               pud"
  --line "0xffffff0000000000-0xffffff0040000000           1G     ro         PSE         NX pud"
  --line "0xffffff03c0000000-0xffffff0400000000           1G                               pud"
  --line "... 4 entries skipped ... "
  --forbid "^0xffffff0400000000-"
  --line "---[ EFI Runtime Services ]---"
  --line "0xffffffef00000000-0xffffffff80000000          66G                               pud"
  --line "---[ High Kernel Mapping ]---"
  --line "0xffffffff80000000-0xffffffff80180000        1536K     RW                 GLB NX pte"
  --line "0xffffffff80180000-0xffffffff80200000         512K                               pte"
  --line "0xffffffff80200000-0xffffffff80400000           2M     ro PWT     PSE PAT     x  pmd"
  --line "0xffffffff80400000-0xffffffff80401000           4K USR ro     PCD     PAT     x  pte"
  --line "---[ Modules ]---"
  --line "0xffffffffc0000000-0x0000000000000000           1G                               pud"
  --expect "^x86/mm: Found insecure W\\+X mapping at address "
  --line "x86/mm: Checked W+X mappings: FAILED, 262144 W+X pages found.")
# Page attributes with 1-GiB direct-mapping pages: splits go 1 GiB, 2 MiB,
# 4 KiB and the counters follow.
tarel_boot_test(boot_pageattr_gbpages --image ${TIMG} --cpu max --memory 3G
  --append "earlyprintk=serial ktest=pageattr" --line "Using GB pages for direct mapping")
# Device mappings: RAM in use refused, the HPET's registers read, memory-type
# conflicts refused and released, a mapping across a hardware range warned
# about, memremap's rules for RAM.
tarel_boot_test(ktest_ioremap --image ${TIMG} --append "earlyprintk=serial ktest=ioremap,memremap"
  --expect "^ioremap: invalid physical address [0-9a-f]+$"
  --expect "^ioremap on RAM at \\S+ - \\S+$"
  --expect "^x86/PAT: \\S+:[0-9]+ conflicting memory types d0000000-d0005000 uncached-minus<->write-combining$"
  --line "ioremap reserve_memtype failed -16"
  --line "ioremap error for 0xd0000000-0xd0001000, requested 0x4, got 0x1"
  --expect "^caller mapping_across_resources_warns\\+0x[0-9a-f]+/0x[0-9a-f]+ mapping multiple BARs$"
  --expect "^iounmap: bad address "
  --expect "^memremap attempted on ram \\S+ size: 0x1000$"
  --expect "^memremap attempted on mixed range \\S+ size: 0x2000$"
  --line "ktest:   large_mappings_use_large_leaves: 1 GiB aligned: 2 MiB leaves")
# 1-GiB leaves where the processor has them; none at all with nohugeiomap.
tarel_boot_test(ktest_ioremap_gbpages --image ${TIMG} --cpu max --append "earlyprintk=serial ktest=ioremap"
  --line "ktest:   large_mappings_use_large_leaves: 1 GiB aligned: 1 GiB leaves"
  --line "ktest:   large_mappings_use_large_leaves: 2 MiB aligned: 2 MiB leaves")
tarel_boot_test(ktest_ioremap_nohugeiomap --image ${TIMG} --cpu max
  --append "earlyprintk=serial nohugeiomap ktest=ioremap"
  --line "ktest:   large_mappings_use_large_leaves: 1 GiB aligned: 4 KiB leaves")

# PAT: the full table where all eight slots work (the pinned Nehalem and
# "max"), the lower four repeated on an early family 15 part (kvm64), and
# with "nopat" the firmware's two-bit table left in place.  The suites'
# refused requests print the conflict and free messages, and a crafted
# value shows reserved encodings as WB; a 36-bit firmware mask is widened.
set(PAT_FULL "x86/PAT: Configuration [0-7]: WB  WC  UC- UC  WB  WP  UC- WT  ")
tarel_boot_test(ktest_pat_default_cpu --image ${TIMG}
  --append "earlyprintk=serial ktest=pat,mtrr" --line "${PAT_FULL}"
  --line "x86/PAT: Configuration [0-7]: WB  UC- WB  WB  WB  WC  UC  WT  "
  --line "mtrr: your BIOS has configured an incorrect mask, fixing it."
  --expect "^x86/PAT: swapper/0:1 conflicting memory types [0-9a-f]+-[0-9a-f]+ uncached-minus<->uncached-minus$"
  --expect "^x86/PAT: swapper/0:1 freeing invalid memtype \\[mem 0x[0-9a-f]+-0x[0-9a-f]+\\]$"
  --expect "^x86/PAT: reserve_ram_pages_type failed \\[mem 0x[0-9a-f]+-0x[0-9a-f]+\\], track 0x1, req 0x1$")
tarel_boot_test(ktest_pat_cpu_max --image ${TIMG} --cpu max
  --append "earlyprintk=serial ktest=pat,mtrr" --line "${PAT_FULL}")
tarel_boot_test(ktest_pat_cpu_kvm64 --image ${TIMG} --cpu kvm64
  --append "earlyprintk=serial ktest=pat,mtrr"
  --line "x86/PAT: Configuration [0-7]: WB  WC  UC- UC  WB  WC  UC- UC  ")
tarel_boot_test(ktest_pat_nopat --image ${TIMG} --cpu max
  --append "earlyprintk=serial nopat ktest=pat,mtrr"
  --line "x86/PAT: PAT support disabled."
  --line "x86/PAT: Configuration [0-7]: WB  WT  UC- UC  WB  WT  UC- UC  "
  --forbid "conflicting memory types")
# Without MTRRs PAT is not programmed; without PAT the two-bit table is
# decoded.  The suites then take their untracked paths.
tarel_boot_test(ktest_pat_cpu_without_mtrr --image ${TIMG} --cpu qemu64,-mtrr
  --append "earlyprintk=serial ktest=pat,mtrr"
  --line "mtrr: Disabled" --line "x86/PAT: MTRRs disabled, skipping PAT initialization too."
  --line "x86/PAT: Configuration [0-7]: WB  WT  UC- UC  WB  WT  UC- UC  ")
tarel_boot_test(ktest_pat_cpu_without_pat --image ${TIMG} --cpu max,-pat
  --append "earlyprintk=serial ktest=pat,mtrr"
  --line "x86/PAT: PAT not supported by CPU."
  --line "x86/PAT: Configuration [0-7]: WB  WT  UC- UC  WB  WT  UC- UC  ")

# Every suite on a processor without global pages: full flushes reload
# CR3 instead, and no kernel entry carries the global bit.
tarel_boot_test(ktest_all_nopge --image ${TIMG} --cpu qemu64,-pge --exact-time
  --append "earlyprintk=serial ktest=all")
# After start-up the image is write-protected, the padding after its
# read-only data goes back to the page allocator, and no kernel page is
# left both writable and executable.
tarel_boot_test(boot_rodata_wx_check --image ${NIMG} --want-failure panic
  --append "earlyprintk=serial"
  --expect "^Write protecting the kernel read-only data: [0-9]+k$"
  --expect "^Freeing unused kernel image memory: [0-9]+K$"
  --line "x86/mm: Checked W+X mappings: passed, no W+X pages found."
  --forbid "Found insecure W\\+X mapping" --line "${NO_INIT}")
# Kernel virtual areas: a misused vfree warns with the address and frees
# nothing, an impossible vmalloc reports the size asked for, and a full
# range reports the size it could not find.
tarel_boot_test(ktest_vmalloc --image ${TIMG} --append "earlyprintk=serial ktest=vmalloc"
  --expect "^Trying to vfree\\(\\) bad address \\(.+\\)$"
  --expect "^Trying to vfree\\(\\) nonexistent vm area \\(.+\\)$"
  --expect "^vmalloc: allocation failure: 0 bytes"
  --line "vmap allocation for size 8192 failed: use vmalloc=<size> to increase size")
# Without CLFLUSH cache-mode changes write the whole cache back instead.
tarel_boot_test(boot_pageattr_noclflush --image ${TIMG}
  --append "earlyprintk=serial noclflush ktest=pageattr")

# The ACPI boot tables of the pinned machines (i440FX and Q35) with four
# processors: the early location, the FADT's timer, the HPET, the MADT's
# entries and processors, then the in-kernel suites of the tables and the
# machine identification.  Until the I/O APIC code lands, every override
# reports that no I/O APIC serves its GSI.
set(ACPI_BOOT_LINES
  --line "ACPI: Early table checksum verification disabled"
  --line "ACPI: PM-Timer IO Port: 0x608"
  --line "ACPI: HPET id: 0x8086a201 base: 0xfed00000"
  --line "ACPI: LAPIC_NMI (acpi_id[0xff] dfl dfl lint[0x1])"
  --line "ACPI: INT_SRC_OVR (bus 0 bus_irq 0 global_irq 2 dfl dfl)"
  --line "ACPI: INT_SRC_OVR (bus 0 bus_irq 9 global_irq 9 high level)"
  --line "Using ACPI (MADT) for SMP configuration information"
  --line "smpboot: Allowing 4 CPUs, 0 hotplug CPUs")
# Temporary: these boots list several processors but start only the boot
# one (maxcpus=1) until the other processors have their tick and their
# RCU callback threads: before that an RCU barrier at the end of start-up
# waits for ever for callbacks queued on them.
tarel_boot_test(ktest_acpi_tables_pc --image ${TIMG} --smp 4
  --append "earlyprintk=serial ktest=acpi_tables,dmi maxcpus=1" ${ACPI_BOOT_LINES})
tarel_boot_test(ktest_acpi_tables_q35 --image ${TIMG} --smp 4 --machine pc-q35-7.2
  --append "earlyprintk=serial ktest=acpi_tables,dmi maxcpus=1" ${ACPI_BOOT_LINES})
# Processors listed but absent are the hot-pluggable ones.
tarel_boot_test(ktest_acpi_tables_hotplug_cpus --image ${TIMG} --smp 2,maxcpus=4
  --append "earlyprintk=serial ktest=acpi_tables maxcpus=1"
  --line "smpboot: Allowing 4 CPUs, 2 hotplug CPUs")
# "acpi=off": no table is read; the boot processor alone is counted.
tarel_boot_test(boot_acpi_off --image ${NIMG} --smp 4 --want-failure panic
  --append "earlyprintk=serial acpi=off"
  --line "smpboot: Allowing 1 CPUs, 0 hotplug CPUs" --line "${NO_INIT}"
  --forbid "^ACPI: " --forbid "^Using ACPI")
# The table options, and the machine's identification as QEMU's -smbios
# options set it: in the log, in every WARN, and to the suite.
tarel_boot_test(ktest_acpi_options_and_smbios --image ${TIMG} --smp 4
  --append "earlyprintk=serial ktest=dmi,bug acpi_force_table_verification acpi_apic_instance=2 acpi_skip_timer_override maxcpus=1"
  --qemu-arg=-smbios --qemu-arg=type=0,version=1.2,date=01/05/09
  --qemu-arg=-smbios --qemu-arg=type=1,manufacturer=Acme,product=Widget
  --qemu-arg=-smbios --qemu-arg=type=2,manufacturer=Acme,product=Board7
  --line "ACPI: Early table checksum verification enabled"
  --line "ACPI: Shall use APIC/MADT table 2"
  --line "ACPI: BIOS IRQ0 override ignored."
  --line "smpboot: Allowing 4 CPUs, 0 hotplug CPUs"
  --line "SMBIOS 2.8 present."
  --line "DMI: Acme Widget/Board7, BIOS 1.2 01/05/09"
  --line "Hardware name: Acme Widget/Board7, BIOS 1.2 01/05/09"
  --line "dmi_ktest: BIOS year 2009"
  --line "dmi_ktest: matching \"cme\"")
# The copying checksum stops with -EFAULT when either side runs into a
# vmalloc guard page.
tarel_boot_test(ktest_csum --image ${TIMG}
  --append "earlyprintk=serial ktest=csum possible_cpus=4")
# Pseudo-random states of four possible processors; the processor's random
# instruction is used on a model that has it and only there.
tarel_boot_test(ktest_prandom --image ${TIMG}
  --append "earlyprintk=serial ktest=prandom possible_cpus=4"
  --line "ktest:   hardware_random_follows_the_processor: arch_get_random_long: false")
tarel_boot_test(ktest_prandom_cpu_max --image ${TIMG} --cpu max
  --append "earlyprintk=serial ktest=prandom possible_cpus=4"
  --line "ktest:   hardware_random_follows_the_processor: arch_get_random_long: true")

# The scheduler core and kernel threads, with four possible processors so
# that kernel threads may run on more than one.  A second park warns and a
# task brought back by a stray reference is kept with a warning.
tarel_boot_test(ktest_sched --image ${TIMG}
  --append "earlyprintk=serial ktest=sched_core,kthread possible_cpus=4"
  --expect "^WARNING: CPU: 0 PID: 1 at kernel/kthread.cc:[0-9]+ kthread_park"
  --expect "^WARNING: CPU: 0 PID: [0-9]+ at kernel/fork.cc:[0-9]+ __put_task_struct_cb")
# The fair class, with four possible processors whose root queues no
# task ever used.
tarel_boot_test(ktest_sched_fair --image ${TIMG} --exact-time
  --append "earlyprintk=serial ktest=sched_fair possible_cpus=4")
# The real-time and deadline classes and the policy calls, with four
# possible processors of which one is on line.
# Domains, root domains and explicit moves after SMP start-up.
tarel_boot_test(ktest_sched_lb --image ${TIMG}
  --append "earlyprintk=serial ktest=sched_lb possible_cpus=4")
tarel_boot_test(ktest_sched_rt_dl --image ${TIMG} --exact-time
  --append "earlyprintk=serial ktest=sched_rt,sched_dl possible_cpus=4"
  --expect "sched: RT throttling activated")
# Lock owners boosted past a FIFO hog by a FIFO waiter, and a raw lock
# held through its _bh form against a FIFO contender, on one processor.
tarel_boot_test(ktest_locking_pi --image ${TIMG}
  --append "earlyprintk=serial ktest=locking_pi"
  --forbid "sched: RT throttling activated" --forbid "BUG: scheduling while atomic:")
# A thousand kernel threads made and stopped give every stack back,
# without a single warning.
tarel_boot_test(ktest_kthread_cycles --image ${TIMG}
  --append "earlyprintk=serial ktest=kthread_cycles"
  --forbid "------------\\[ cut here \\]------------")
# Scheduling with preemption disabled is reported with where it was
# disabled; the count is repaired and the next case runs.
tarel_boot_test(sched_while_atomic --image ${TIMG} --want-failure oops
  --append "earlyprintk=serial ktest=fault_sched_atomic"
  --line "BUG: scheduling while atomic: swapper/0/1/0x00000002"
  --line "Preemption disabled at:"
  --expect "^\\[<[0-9a-f]+>\\] schedule_with_preemption_disabled\\+0x"
  --line "ktest: fault_sched_atomic.next_case_runs ok")
# An overwritten end-of-stack marker stops the system at the next switch.
tarel_boot_test(sched_stack_end_corrupted --image ${TIMG} --want-failure panic
  --append "earlyprintk=serial ktest=fault_stack_end"
  --line "Kernel panic - not syncing: corrupted stack end detected inside scheduler")
# With no report of an unreliable clock the scheduler clock is marked
# stable at late start-up; start-up still ends without a first program.
tarel_boot_test(sched_clock_marked_stable --image ${NIMG} --want-failure panic
  --append "earlyprintk=serial"
  --expect "^sched_clock: Marking stable \\(" --line "${NO_INIT}")

# Housekeeping and domain options this configuration refuses, each with
# its message (every occurrence of an option is handled); on one CPU the
# domain report shows a CPU without a hierarchy in a root domain of its
# own.
tarel_boot_test(boot_sched_domain_options --image ${NIMG} --want-failure panic
  --append "earlyprintk=serial isolcpus=foo,2 nohz_full=0 isolcpus=1000 relax_domain_level=abc sched_debug ignore_loglevel"
  --line "isolcpus: Error, unknown flag"
  --line "Housekeeping: nohz unsupported. Build with CONFIG_NO_HZ_FULL"
  --line "Housekeeping: nohz_full= or isolcpus= incorrect CPU range"
  --line "Unable to set relax_domain_level"
  --line "CPU0 attaching NULL sched-domain."
  --line "root domain span: 0 (max cpu_capacity = 1024)"
  --forbid "BUG: arch topology borken" --line "${NO_INIT}")

# The interrupt core: descriptor start-up, handler threads on a fake
# controller, and the spurious-detection options.
tarel_boot_test(ktest_irq --image ${TIMG} --append "earlyprintk=serial ktest=irq_threads"
  --expect "^NR_IRQS: 33024, nr_irqs: [0-9]+, preallocated irqs: [0-9]+$")
# Soft interrupts, tasklets and irq_work with the per-CPU threads.
tarel_boot_test(ktest_softirq --image ${TIMG} --append "earlyprintk=serial ktest=softirq")
tarel_boot_test(boot_irq_debug_options --image ${TIMG}
  --append "earlyprintk=serial noirqdebug irqpoll irqfixup ktest=irq_threads"
  --line "IRQ lockup detection disabled"
  --line "irqpoll boot option not supported w/ CONFIG_PREEMPT_RT_BASE"
  --line "irqfixup boot option not supported w/ CONFIG_PREEMPT_RT_BASE")

# Time keeping.  The suite checks the clocksources, the tick device, the
# clocks against the HPET and the delay loop; the boot tests the lines of
# the set-up, on the pinned machine with one processor.  Under emulation
# the quick PIT run may succeed, fail, or give up silently when its first
# step is already too uncertain; any of them ends in one "Detected" line.
set(TIME_BOOT_LINES
  --line "clocksource: jiffies: mask: 0xffffffff max_cycles: 0xffffffff, max_idle_ns: 7645041785100000 ns"
  --line "clocksource: refined-jiffies: mask: 0xffffffff max_cycles: 0xffffffff, max_idle_ns: 7645519600211568 ns"
  --line "clocksource: hpet: mask: 0xffffffff max_cycles: 0xffffffff, max_idle_ns: 19112604467 ns"
  --line "HPET: 3 timers in total, 0 timers will be used for per-cpu timer"
  --line "clocksource: Switched to clocksource tsc-early"
  --expect "^tsc: Detected [0-9]+\\.[0-9][0-9][0-9] MHz processor$"
  --expect "^Calibrating delay loop \\(skipped\\), value calculated using timer frequency\\.\\. [0-9]+\\.[0-9][0-9] BogoMIPS \\(lpj=[0-9]+\\)$"
  --forbid "Marking TSC unstable")
tarel_boot_test(ktest_timekeeping --image ${TIMG} --smp 1
  --append "earlyprintk=serial ktest=timekeeping" ${TIME_BOOT_LINES})
tarel_boot_test(boot_timekeeping_lines --image ${NIMG} --smp 1 --want-failure panic
  --append "earlyprintk=serial" ${TIME_BOOT_LINES} --line "${NO_INIT}")
# A second after start-up the TSC is measured again against the HPET and
# replaces "tsc-early"; counting virtual nanoseconds it runs at 1 GHz.
tarel_boot_test(ktest_timekeeping_refined_icount --image ${TIMG} --smp 1 --exact-time
  --append "earlyprintk=serial ktest=timekeeping"
  --expect "^tsc: Refined TSC clocksource calibration: (99[0-9]|100[0-9]|1010)\\.[0-9][0-9][0-9] MHz$"
  --line "clocksource: Switched to clocksource tsc")
# Without an HPET the PIT ticks; its periodic hook loads one tick's latch.
tarel_boot_test(ktest_timekeeping_nohpet --image ${TIMG} --smp 1 --exact-time
  --append "earlyprintk=serial nohpet ktest=timekeeping" --forbid "clocksource: hpet:")
# With the TSC counting virtual nanoseconds the quick PIT run works: 1 GHz.
tarel_boot_test(boot_tsc_icount --image ${NIMG} --smp 1 --want-failure panic
  --qemu-arg=-icount --qemu-arg=shift=0 --append "earlyprintk=serial"
  --line "tsc: Fast TSC calibration using PIT"
  --expect "^tsc: Detected (99[0-9]|100[0-9]|1010)\\.[0-9][0-9][0-9] MHz processor$")
tarel_boot_test(boot_tsc_unstable --image ${NIMG} --smp 1 --want-failure panic
  --append "earlyprintk=serial tsc=unstable"
  --line "tsc: Marking TSC unstable due to boot parameter"
  --line "clocksource: Switched to clocksource hpet"
  --forbid "sched_clock: Marking stable \\(")
tarel_boot_test(boot_pm_timer_without_hpet --image ${NIMG} --smp 1 --want-failure panic
  --append "earlyprintk=serial nohpet tsc=unstable pmtmr=0x608"
  --line "PMTMR IOPort override: 0x0608 -> 0x0608"
  --line "clocksource: acpi_pm: mask: 0xffffff max_cycles: 0xffffff, max_idle_ns: 2085701024 ns"
  --line "clocksource: Switched to clocksource refined-jiffies"
  --line "clocksource: Switched to clocksource acpi_pm"
  --forbid "clocksource: hpet:")
tarel_boot_test(boot_clock_pmtmr --image ${NIMG} --smp 1 --want-failure panic
  --append "earlyprintk=serial clock=pmtmr pmtmr=0x608"
  --line "clocksource: clock=pmtmr is deprecated - use clocksource=acpi_pm"
  --line "clocksource: Switched to clocksource tsc-early"
  --line "clocksource: Switched to clocksource acpi_pm")
# The tick on the pinned machine with one processor: the local APIC timer
# ticks and the HPET broadcasts for it.  Once the clocksource is trusted
# for high resolution (by default "tsc-early" when the watchdog has
# compared it twice; with "tsc=unstable" the HPET, at once) the processor
# goes high-resolution nohz, low-resolution nohz with "highres=off", and
# keeps ticking through idle with "nohz=off"; with both off it stays
# periodic, where instruction counting loses no tick.  The ordinary image
# reports no failure of the tick on the way, also after the switch.
tarel_boot_test(ktest_tick_default --image ${TIMG} --smp 1 --exact-time
  --append "earlyprintk=serial ktest=tick")
tarel_boot_test(ktest_tick_highres --image ${TIMG} --smp 1 --exact-time
  --append "earlyprintk=serial tsc=unstable ktest=tick"
  --line "ktest:   duty_owner_and_devices: tick device lapic, broadcast device hpet")
tarel_boot_test(ktest_tick_lowres --image ${TIMG} --smp 1 --exact-time
  --append "earlyprintk=serial tsc=unstable highres=off ktest=tick")
tarel_boot_test(ktest_tick_nohz_off --image ${TIMG} --smp 1 --exact-time
  --append "earlyprintk=serial tsc=unstable nohz=off ktest=tick")
tarel_boot_test(ktest_tick_periodic --image ${TIMG} --smp 1 --exact-time
  --append "earlyprintk=serial nohz=off highres=off ktest=tick"
  --expect "^ktest:   jiffies_follow_the_clock: 25[01] ticks elapsed, jiffies advanced (24[89]|25[0-3])$")
# The wheel and the sleeps on the running tick, one processor.
tarel_boot_test(ktest_timers --image ${TIMG} --smp 1 --exact-time
  --append "earlyprintk=serial ktest=timers")
# The tick on four processors: each on its own local APIC timer, timers
# added on another processor, and a processor taken down and up again.
tarel_boot_test(ktest_tick_smp --image ${TIMG} --smp 4,sockets=1,cores=4,threads=1 --exact-time
  --append "earlyprintk=serial ktest=tick_smp")
set(TICK_FORBIDDEN
  --forbid "Clockevents: could not switch to one-shot mode:"
  --forbid "Could not switch to high resolution mode on CPU 0"
  --forbid "CE: Reprogramming failure. Giving up"
  --forbid "Failed to broadcast timer tick. Some CPUs may be unresponsive.")
tarel_boot_test(boot_tick_lines --image ${NIMG} --smp 1 --want-failure panic
  --append "earlyprintk=serial" ${TICK_FORBIDDEN} --line "${NO_INIT}")
tarel_boot_test(boot_tick_highres_icount --image ${NIMG} --smp 1 --want-failure panic
  --qemu-arg=-icount --qemu-arg=shift=0 --append "earlyprintk=serial tsc=unstable"
  ${TICK_FORBIDDEN} --forbid "hrtimer: interrupt took" --line "${NO_INIT}")
# Per-CPU counters with four possible processors, one online: a delta in an
# offline processor's slot stays out of the sum until it is folded.
tarel_boot_test(ktest_percpu_counter --image ${TIMG}
  --append "earlyprintk=serial ktest=percpu_counter possible_cpus=4"
  --forbid "no offline processor 2: skipped")
# The instruction decoder over the image's own text, on the pinned model
# and on one with every extension.
tarel_boot_test(ktest_insn --image ${TIMG}
  --append "earlyprintk=serial ktest=insn possible_cpus=4")
tarel_boot_test(ktest_insn_cpu_max --image ${TIMG} --cpu max
  --append "earlyprintk=serial ktest=insn possible_cpus=4")

# Workqueues on one processor with three more possible: queueing,
# concurrency management, flushing, cancelling, colours, draining, limits,
# attributes, the dump, freezing and asynchronous calls; the per-CPU chunk
# balance and deferred vfree run in workers.  Forced round-robin selection
# of unbound CPUs says so once.
tarel_boot_test(ktest_workqueue --image ${TIMG}
  --append "earlyprintk=serial possible_cpus=4 ktest=workqueue,percpu,vmalloc workqueue.debug_force_rr_cpu=1"
  --line "workqueue: round-robin CPU selection forced, expect performance impact"
  --forbid "(?s)round-robin CPU selection forced.*round-robin CPU selection forced"
  --line "workqueue: max_active 1000 requested for ktest_many is out of range, clamping between 1 and 512"
  --expect "^WARNING: CPU: 0 PID: [0-9]+ at kernel/workqueue.cc:[0-9]+ __queue_work")
# An item returning with preemption disabled is reported; the worker goes
# on with the leaked level, and the next case runs.
tarel_boot_test(workqueue_leaked_atomic --image ${TIMG} --want-failure oops
  --append "earlyprintk=serial ktest=fault_workqueue_atomic"
  --expect "^BUG: workqueue leaked lock or atomic: kworker/0:[0-9]+/0x00000001/[0-9]+$"
  --line "     last function: ktest_wq_leak_fn"
  --line "ktest: fault_workqueue_atomic.next_case_runs ok")
# Two memory nodes with node affinity switched off.
tarel_boot_test(workqueue_numa_disabled --image ${NIMG} --want-failure panic
  --append "earlyprintk=serial numa=fake=2 workqueue.disable_numa=1"
  --line "workqueue: NUMA affinity support disabled" --line "${NO_INIT}")
# Start-up waits for the asynchronous calls, with its debug lines.
tarel_boot_test(async_debug_lines --image ${NIMG} --want-failure panic
  --append "earlyprintk=serial initcall_debug ignore_loglevel"
  --expect "^async_waiting @ 1$" --expect "^async_continuing @ 1 after [0-9]+ usec$"
  --line "${NO_INIT}")
# Cross-CPU calls on one processor, with processors 1-3 possible but never
# online: a call there fails and leaves the sender's record free.
tarel_boot_test(ktest_smp_call --image ${TIMG}
  --append "earlyprintk=serial ktest=smp_call possible_cpus=4"
  --line "smp: Bringing up secondary CPUs ..." --line "smp: Brought up 1 node, 1 CPU"
  --line "ktest: smp_call.offline_target_leaves_record_free ok"
  --forbid "------------\\[ cut here \\]------------")
# "nosmp" and "maxcpus=0" keep the other processors of a four-processor
# machine from being possible at all.
tarel_boot_test(boot_nosmp --image ${TIMG} --smp 4
  --append "earlyprintk=serial nosmp ktest=smp_call"
  --line "smpboot: 4 Processors exceeds max_cpus limit of 0"
  --line "smpboot: Allowing 1 CPUs, 0 hotplug CPUs" --line "smp: Brought up 1 node, 1 CPU")
tarel_boot_test(boot_maxcpus_zero --image ${TIMG} --smp 4
  --append "earlyprintk=serial maxcpus=0 ktest=smp_call"
  --line "smpboot: 4 Processors exceeds max_cpus limit of 0"
  --line "smpboot: Allowing 1 CPUs, 0 hotplug CPUs" --line "smp: Brought up 1 node, 1 CPU")

# The local APIC, the vector domain and the 8259, on the pinned machine
# with one processor.  The MADT is parsed, so the boot processor's id is
# registered and the machine runs in symmetric I/O mode; "flat" stays the
# driver unless more than 8 processors are possible.
tarel_boot_test(ktest_apic --image ${TIMG} --smp 1 --append "earlyprintk=serial ktest=apic"
  --expect "^NR_IRQS: 33024, nr_irqs: [0-9]+, preallocated irqs: 16$"
  --line "APIC: Switch to symmetric I/O mode setup"
  --forbid "Switched APIC routing" --forbid "Using NULL legacy PIC")
# Without firmware tables: virtual wire, single-processor set-up, and no
# I/O APIC announced, so the 8259 cascade line is taken.
tarel_boot_test(ktest_apic_no_tables --image ${TIMG} --smp 1
  --append "earlyprintk=serial acpi=off ktest=apic"
  --line "APIC: ACPI MADT or MP tables are not detected"
  --line "APIC: Switch to virtual wire mode setup with no configuration")
tarel_boot_test(ktest_apic_physflat --image ${TIMG} --smp 1
  --append "earlyprintk=serial possible_cpus=9 ktest=apic"
  --line "Switched APIC routing to physical flat.")
tarel_boot_test(boot_apic_options --image ${TIMG} --smp 1
  --append "earlyprintk=serial apic=foo apic_extnmi=foo apic=verbose ignore_loglevel ktest=apic"
  --line "APIC Verbosity level foo not recognised use apic=verbose or apic=debug"
  --line "Unknown external NMI delivery mode `foo' ignored"
  --line "enabled ExtINT on CPU#0")
# PIC mode: the local APIC is left alone.
tarel_boot_test(boot_nolapic --image ${NIMG} --smp 1 --want-failure panic
  --append "earlyprintk=serial nolapic"
  --line "APIC disabled via kernel command line" --line "APIC: Keep in PIC mode(8259)"
  --forbid "calibrating APIC timer" --line "${NO_INIT}")
# The I/O APIC of the pinned machine takes the legacy lines over from the
# 8259 and IRQ 0 ticks through its pin, the first route of the timer
# check; the MSI domains stack on the vector domain.  The check counts
# ticks over a stretch of time, which a loaded host can starve: these
# boots run with exact time.
set(IO_APIC_BOOT_LINES
  --line "IOAPIC[0]: apic_id 0, version 32, address 0xfec00000, GSI 0-23"
  --line "..TIMER: vector=0x30 apic1=0 pin1=2 apic2=-1 pin2=-1"
  --forbid "8254 timer not connected to IO-APIC" --forbid "\\.\\.\\.trying to set up timer"
  --forbid "IO-APIC \\+ timer doesn't work!"
  --forbid "failed to initialize irqdomain for MSI/MSI-x\\.")
tarel_boot_test(ktest_io_apic --image ${TIMG} --smp 1 --exact-time --append "earlyprintk=serial ktest=io_apic"
  ${IO_APIC_BOOT_LINES})
tarel_boot_test(boot_io_apic_lines --image ${NIMG} --smp 1 --want-failure panic --exact-time
  --append "earlyprintk=serial" ${IO_APIC_BOOT_LINES} --line "${NO_INIT}")
# "noapic": the I/O APIC is left alone and the lines stay on the 8259.
tarel_boot_test(boot_noapic --image ${NIMG} --smp 1 --want-failure panic
  --append "earlyprintk=serial noapic"
  --line "ACPI: Skipping IOAPIC probe due to 'noapic' option."
  --forbid "\\.\\.TIMER:" --forbid "^IOAPIC\\[" --line "${NO_INIT}")
# The timer's calibration under emulation: a result, neither too slow nor
# refused by the verification.
tarel_boot_test(boot_apic_timer_calibration --image ${NIMG} --smp 1 --want-failure panic
  --append "earlyprintk=serial apic=verbose"
  --line "calibrating APIC timer ..."
  --expect "^\\.\\.\\.\\.\\. calibration result: [0-9]+$"
  --forbid "APIC frequency too slow, disabling apic timer"
  --forbid "APIC timer disabled due to verification failure" --line "${NO_INIT}")
tarel_boot_test(boot_noapictimer --image ${NIMG} --smp 1 --want-failure panic
  --append "earlyprintk=serial noapictimer apic=verbose"
  --line "Disabling APIC timer" --forbid "calibrating APIC timer" --line "${NO_INIT}")
# RCU: the start-up announcements of a default boot; with 17 CPU ids the
# two-level tree and its dump, the forcing delays clamped at boot, and a
# kthread_prio of 0 raised to 1 (the suite then checks the threads at 1).
tarel_boot_test(boot_rcu_announce --image ${TIMG} --append "earlyprintk=serial ktest=rcu"
  --line "rcu: Preemptible hierarchical RCU implementation."
  --line "rcu: \tRCU priority boosting: priority 1 delay 500 ms.")
tarel_boot_test(boot_rcu_parameters --image ${TIMG}
  --append "earlyprintk=serial possible_cpus=17 rcutree.dump_tree=1 rcutree.jiffies_till_next_fqs=0 rcutree.jiffies_till_first_fqs=1000 rcutree.kthread_prio=0 ktest=rcu"
  --line "rcu: \tRCU restricting CPUs from NR_CPUS=512 to nr_cpu_ids=17."
  --line "rcu: Adjusting geometry for rcu_fanout_leaf=16, nr_cpu_ids=17"
  --line "rcu: rcu_node tree layout dump"
  --expect "^rcu:  0:16 \\^0 *$"
  --expect "^rcu:  0:8 \\^0  9:16 \\^1 *$"
  --line "rcu: \tBoot-time adjustment of first FQS scan delay to 250 jiffies."
  --line "rcu: \tBoot-time adjustment of subsequent FQS scan delay to 1 jiffies."
  --line "rcu: rcu_spawn_gp_kthread(): Limited prio to 1 from 0")
# Sleepable RCU's announcement after the tree's; after start-up expedited
# grace periods are normal ones.  A non-default auto-expedite holdoff is
# announced.
tarel_boot_test(boot_srcu_announce --image ${TIMG} --append "earlyprintk=serial ktest=srcu"
  --line "rcu: Hierarchical SRCU implementation."
  --line "\tNo expedited grace period (rcu_normal_after_boot)."
  --forbid "Non-default auto-expedite holdoff")
tarel_boot_test(boot_srcu_exp_holdoff --image ${TIMG}
  --append "earlyprintk=serial srcutree.exp_holdoff=0 ktest=srcu"
  --line "rcu: Hierarchical SRCU implementation."
  --line "rcu: \tNon-default auto-expedite holdoff of 0 ns.")
# The stall timeout below 3 seconds reads 3 once a grace period started.
tarel_boot_test(ktest_rcu_stall_timeout_clamped --image ${TIMG}
  --append "earlyprintk=serial rcupdate.rcu_cpu_stall_timeout=1 ktest=rcu_stall"
  --line "ktest:   stall_timeout_is_clamped: rcu_cpu_stall_timeout 3")
# RCU's suites on several processors, each on a pinned topology.
set(RCU_SMP2 2,sockets=1,cores=2,threads=1)
set(RCU_SMP4 4,sockets=1,cores=4,threads=1)
# The barrier waits for callbacks queued on both processors.
tarel_boot_test(ktest_rcu_barrier_smp2 --image ${TIMG} --smp ${RCU_SMP2}
  --append "earlyprintk=serial ktest=rcu_barrier"
  --line "ktest:   barrier_waits_behind_a_preempted_reader: 200 callbacks on 2 CPUs")
# Expedited grace periods with two spinning processors and an idle one,
# and on one processor, where the sched flavour's is the caller itself.
tarel_boot_test(ktest_rcu_exp_smp4 --image ${TIMG} --smp ${RCU_SMP4}
  --append "earlyprintk=serial ktest=rcu_exp"
  --forbid "needs 4 CPUs" --forbid "needs 2 CPUs")
tarel_boot_test(ktest_rcu_exp_one_cpu --image ${TIMG} --smp 1
  --append "earlyprintk=serial ktest=rcu_exp" --forbid "needs 1 CPU")
# A processor spinning with preemption disabled past the stall timeout
# is reported with its line (the fourth '.': the interrupt-work probe
# ran there), the grace period's age and its back-trace by NMI.
# Which processor reports first depends on whose tick comes first on a
# busy host: the stalled one (self-detected) or the waiting one.
set(RCU_STALL_LINES
  --expect "^rcu: INFO: rcu_sched (self-detected stall on CPU|detected stalls on CPUs/tasks:)$"
  --expect "t=(7[5-9][0-9]|[89][0-9][0-9]|[0-9][0-9][0-9][0-9]+) jiffies,? g=-?[0-9]+,? q=[0-9]+\\)?$"
  --expect "^rcu: \\t1-\\.\\.\\.\\.: \\("
  --line "NMI backtrace for cpu 1")
tarel_boot_test(ktest_rcu_stall_smp2 --image ${TIMG} --smp ${RCU_SMP2}
  --append "earlyprintk=serial rcupdate.rcu_cpu_stall_timeout=3 ktest=rcu_stall"
  ${RCU_STALL_LINES} --forbid "needs 2 CPUs")
# A timeout of 1 behaves as 3 seconds.
tarel_boot_test(ktest_rcu_stall_smp2_timeout_1 --image ${TIMG} --smp ${RCU_SMP2}
  --append "earlyprintk=serial rcupdate.rcu_cpu_stall_timeout=1 ktest=rcu_stall"
  ${RCU_STALL_LINES} --line "ktest:   stall_timeout_is_clamped: rcu_cpu_stall_timeout 3")
tarel_boot_test(ktest_rcu_stall_smp2_suppressed --image ${TIMG} --smp ${RCU_SMP2}
  --append "earlyprintk=serial rcupdate.rcu_cpu_stall_timeout=3 rcupdate.rcu_cpu_stall_suppress=1 ktest=rcu_stall"
  --forbid "self-detected stall" --forbid "detected stalls on CPUs")
# A reader that unlocks on the other processor, racing set-up of a
# static domain.
tarel_boot_test(ktest_srcu_smp2 --image ${TIMG} --smp ${RCU_SMP2}
  --append "earlyprintk=serial ktest=srcu" --forbid "needs 2 CPUs")
# A task spinning on processor 1 holds tasks RCU; with a short stall
# timeout it is reported as a holdout, with 0 never.
tarel_boot_test(ktest_rcu_tasks_smp2_stall --image ${TIMG} --smp ${RCU_SMP2}
  --append "earlyprintk=serial rcupdate.rcu_task_stall_timeout=250 ktest=rcu_tasks"
  --line "rcu: INFO: rcu_tasks detected stalls on tasks:" --expect "holdout: 1 " --forbid "needs 2 CPUs")
tarel_boot_test(ktest_rcu_tasks_smp2_no_report --image ${TIMG} --smp ${RCU_SMP2}
  --append "earlyprintk=serial rcupdate.rcu_task_stall_timeout=0 ktest=rcu_tasks"
  --forbid "detected stalls on tasks")
# The per-CPU rw-semaphore's readers on processor 1, the writer on 0.
tarel_boot_test(ktest_rcu_sync_smp2 --image ${TIMG} --smp ${RCU_SMP2}
  --append "earlyprintk=serial ktest=rcu_sync")
# The stoppers and the hot-plug state machine on one processor, with
# processors 1-3 possible but never online: their stoppers refuse work,
# cpu_up finds them absent.  The preemption leak is reported on purpose.
tarel_boot_test(ktest_stop_machine --image ${TIMG}
  --append "earlyprintk=serial ktest=stop_machine possible_cpus=4"
  --line "ktest: stop_machine.stopper_of_offline_cpu_refuses ok"
  --line "ktest: stop_machine.leaked_preempt_count_is_reported ok")
tarel_boot_test(ktest_cpuhp --image ${TIMG}
  --append "earlyprintk=serial ktest=cpuhp possible_cpus=4"
  --line "ktest: cpuhp.up_and_down_refusals ok"
  --line "Unbalanced cpu hotplug enable")

# The other processors start through the real-mode trampoline, on the
# pinned machines and topologies, and the boot goes on to the missing init.
set(SMP_BOOT_LINES
  --line "x86: Booting SMP configuration:"
  --expect "^\\.\\.\\.\\. node  #0, CPUs:      #1"
  --line "smp: Brought up 1 node, 4 CPUs"
  --expect "^smpboot: Total of 4 processors activated \\([0-9]+\\.[0-9][0-9] BogoMIPS\\)$"
  --forbid "do_boot_cpu failed" --forbid "^WARNING:" --forbid "BUG:" --line "${NO_INIT}")
tarel_boot_test(boot_smp4_pc --image ${NIMG} --smp 4,sockets=1,cores=4,threads=1 --want-failure panic
  --append "earlyprintk=serial" ${SMP_BOOT_LINES})
tarel_boot_test(boot_smp4_q35 --image ${NIMG} --smp 4,sockets=1,cores=4,threads=1
  --machine pc-q35-7.2 --want-failure panic --append "earlyprintk=serial" ${SMP_BOOT_LINES})
# Boot options that limit the processors, under -smp 4.
tarel_boot_test(boot_smp_maxcpus_2 --image ${NIMG} --smp 4,sockets=1,cores=4,threads=1
  --want-failure panic --append "earlyprintk=serial maxcpus=2"
  --line "smp: Brought up 1 node, 2 CPUs" --line "${NO_INIT}")
tarel_boot_test(boot_smp_nr_cpus_2 --image ${NIMG} --smp 4,sockets=1,cores=4,threads=1
  --want-failure panic --append "earlyprintk=serial nr_cpus=2"
  --line "APIC: NR_CPUS/possible_cpus limit of 2 reached. Processor 2/0x2 ignored."
  --line "smpboot: Allowing 2 CPUs, 0 hotplug CPUs"
  --line "smp: Brought up 1 node, 2 CPUs" --line "${NO_INIT}")
# "nosmt": each second thread is booted once and taken down again.
tarel_boot_test(boot_smp_nosmt --image ${NIMG} --smp 4,sockets=1,cores=2,threads=2
  --want-failure panic --append "earlyprintk=serial nosmt"
  --line "SMT: disabled" --line "smp: Brought up 1 node, 2 CPUs" --line "${NO_INIT}")
tarel_boot_test(boot_smp_nosmt_force --image ${NIMG} --smp 4,sockets=1,cores=2,threads=2
  --want-failure panic --append "earlyprintk=serial nosmt=force"
  --line "SMT: Force disabled" --line "smp: Brought up 1 node, 2 CPUs" --line "${NO_INIT}")
# "disable_cpu_apicid=": the listed processor with that APIC id stays off.
tarel_boot_test(boot_smp_disable_cpu_apicid --image ${NIMG} --smp 4,sockets=1,cores=4,threads=1
  --want-failure panic --append "earlyprintk=serial disable_cpu_apicid=2"
  --line "APIC: Disabling requested cpu. Processor 2/0x2 ignored."
  --line "smp: Brought up 1 node, 3 CPUs" --line "${NO_INIT}")
# The in-kernel suite on four processors.
tarel_boot_test(ktest_smpboot --image ${TIMG} --smp 4,sockets=1,cores=4,threads=1
  --append "earlyprintk=serial ktest=smpboot")
tarel_boot_test(ktest_smpboot_one_cpu --image ${TIMG} --append "earlyprintk=serial ktest=smpboot")
# Topology maps, offlining, back-traces and an interrupt's move on two
# threads per core: CPU 0 shares its core with CPU 1 and its package (and
# last-level cache) with all four.
tarel_boot_test(ktest_smp_topology_smt --image ${TIMG} --smp 4,sockets=1,cores=2,threads=2
  --append "earlyprintk=serial ktest=smp_topology"
  --line "smp_topology: CPU 0 siblings 0-1 core 0-3 llc 0-3 booted_cores 2 max_smt 2"
  --line "Sending NMI from CPU 0 to CPUs 1-3:"
  --line "NMI backtrace for cpu 1" --line "NMI backtrace for cpu 2" --line "NMI backtrace for cpu 3")
# Two packages of two cores: dense package numbers, per-package maps, and
# whole cores taken down and brought back.
tarel_boot_test(ktest_smp_topology_packages --image ${TIMG} --smp 4,sockets=2,cores=2,threads=1
  --append "earlyprintk=serial ktest=smp_topology"
  --line "smpboot: Max logical packages: 2"
  --line "smp_topology: CPU 0 siblings 0 core 0-1 llc 0-1 booted_cores 2 max_smt 1")
# A panic while a processor spins with interrupts off: the reboot vector
# does not stop it, the NMI does.
tarel_boot_test(ktest_smpboot_stop_by_nmi --image ${TIMG} --smp 4,sockets=1,cores=4,threads=1
  --want-failure panic --append "earlyprintk=serial ktest=fault_stop_cpus"
  --line "Shutting down cpus with NMI")

# The random generator.  The pinned processor has no random instruction:
# readiness comes from the timer-jitter loop of the first wait, whose
# length is judged in guest time under instruction counting (the suite
# notes it); the ready message comes once.
set(RANDOM_WAIT "ktest:   ready_after_wait_notifier_once: generator ready before the wait:")
set(CRNG_DONE_TWICE "random: crng init done[\\s\\S]*random: crng init done")
tarel_boot_test(ktest_random --image ${TIMG} --smp 1
  --qemu-arg=-icount --qemu-arg=shift=0 --append "earlyprintk=serial ktest=random"
  --line "${RANDOM_WAIT} no" --line "random: crng init done"
  --expect "^ktest:   ready_after_wait_notifier_once: ready after [0-9]{1,4} ms$"
  --forbid "${CRNG_DONE_TWICE}")
# A processor taken down and up derives a new key; two draw at once.
tarel_boot_test(ktest_random_smp2 --image ${TIMG} --smp 2,sockets=1,cores=2,threads=1
  --append "earlyprintk=serial ktest=random"
  --line "${RANDOM_WAIT} no" --line "random: crng init done" --forbid "${CRNG_DONE_TWICE}"
  --forbid "needs processor 1 online: skipped")
# A processor with the instructions is trusted to seed the pool at start-up,
# unless told not to; without them ("nordrand") nothing is credited.
tarel_boot_test(ktest_random_cpu_max --image ${TIMG} --cpu max
  --append "earlyprintk=serial ktest=random" --line "${RANDOM_WAIT} yes" --forbid "rdrand: disabled")
tarel_boot_test(ktest_random_cpu_max_untrusted --image ${TIMG} --cpu max
  --append "earlyprintk=serial random.trust_cpu=0 ktest=random" --line "${RANDOM_WAIT} no")
tarel_boot_test(ktest_random_nordrand --image ${TIMG} --cpu max
  --append "earlyprintk=serial nordrand ktest=random" --line "${RANDOM_WAIT} no")

# The cryptographic API on fake algorithms and templates, on one and on two
# processors (the manager's threads then run beside the lookups).
tarel_boot_test(ktest_crypto_api --image ${TIMG} --append "earlyprintk=serial ktest=crypto_api"
  --forbid "BUG: scheduling while atomic:")
tarel_boot_test(ktest_crypto_api_smp2 --image ${TIMG} --smp 2,sockets=1,cores=2,threads=1
  --append "earlyprintk=serial ktest=crypto_api" --forbid "BUG: scheduling while atomic:")
# The hash and cipher kinds, HMAC built on demand and the generic
# algorithms; fakes complete requests later from work items.
tarel_boot_test(ktest_crypto_hash_cipher --image ${TIMG}
  --append "earlyprintk=serial ktest=crypto_hash_cipher" --forbid "BUG: scheduling while atomic:")
# The self-tests and the remaining kinds, on one and on two processors.
tarel_boot_test(ktest_crypto_selftest --image ${TIMG}
  --append "earlyprintk=serial ktest=crypto_selftest" --forbid "BUG: scheduling while atomic:")
tarel_boot_test(ktest_crypto_selftest_smp2 --image ${TIMG} --smp 2,sockets=1,cores=2,threads=1
  --append "earlyprintk=serial ktest=crypto_selftest" --forbid "BUG: scheduling while atomic:")
# RSA, the PKCS #1 padding template and Diffie-Hellman.
tarel_boot_test(ktest_crypto_pk --image ${TIMG}
  --append "earlyprintk=serial ktest=crypto_pk" --forbid "BUG: scheduling while atomic:")

# The file system core's caches with their hash tables sized by the boot
# options; the inode, dentry and super-block suites on the test file system.
tarel_boot_test(ktest_vfs_caches --image ${TIMG}
  --append "earlyprintk=serial ktest=inode,dcache,super ihash_entries=1024 dhash_entries=1024"
  --line "Inode-cache hash table entries: 1024 (order: 1, 8192 bytes)"
  --expect "Dentry cache hash table entries: 1024 \\(order: ")
# A dentry held across its unmount: the report's "BUG: " prefix is an oops
# to the runner, so the boot must end in that verdict with the line.
tarel_boot_test(ktest_vfs_dentry_in_use --image ${TIMG} --want-failure oops
  --append "earlyprintk=serial ktest=fault_dentry_in_use"
  --expect "BUG: Dentry \\S+\\{i=[0-9a-f]+,n=held\\}  still in use \\(1\\) \\[unmount of testfs testfs\\]")
# The path walk, the directory operations and their system calls, on two
# processors so that the walks meet renames running beside them; mount
# records and namespaces, with the mount hash tables sized by the options
# and the first mount tree made.
tarel_boot_test(ktest_vfs_walk --image ${TIMG} --smp 2,sockets=1,cores=2,threads=1
  --append "earlyprintk=serial ktest=namei,dirops,namei_calls,link_rules,attr_rules,mounts mhash_entries=1024 mphash_entries=512"
  --line "Mount-cache hash table entries: 1024 (order: 1, 8192 bytes)"
  --line "Mountpoint-cache hash table entries: 512 (order: 0, 4096 bytes)"
  --forbid "Can't create rootfs" --forbid "Can't allocate initial namespace")
# Credentials, identifiers and the task links, with the identifier limits
# the processor count gives.
tarel_boot_test(ktest_creds_pids --image ${TIMG} --append "earlyprintk=serial ktest=creds,pids"
  --line "pid_max: default: 32768 minimum: 301")
tarel_boot_test(boot_pid_max_many_cpus --image ${TIMG}
  --append "earlyprintk=serial possible_cpus=64 ktest=pids"
  --line "pid_max: default: 65536 minimum: 512")
