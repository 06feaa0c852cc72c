# Kernel sources compiled into libkhost for the host unit tests (paths from
# the top of the tree).  Only units that need no machine belong here; host
# stand-ins for services a unit calls live under tests/host/support.
set(KHOST_SOURCES
  tests/host/support/stubs.cc
  # Threads as processors: per-CPU copies and tasks of test threads.
  tests/host/support/smp.cc
  # Start-up stand-ins of locking, per-CPU data, the boot task and irq_work.
  kernel/locking/spinlock.cc
  kernel/locking/qspinlock.cc
  kernel/locking/rtmutex.cc
  kernel/locking/spinlock_rt.cc
  kernel/locking/rwlock-rt.cc
  kernel/locking/rwsem-rt.cc
  kernel/locking/percpu-rwsem.cc
  kernel/rcu/sync.cc
  kernel/exit.cc
  kernel/sched/swait.cc
  kernel/sched/completion.cc
  kernel/sched/wait_bit.cc
  kernel/time/timer.cc
  kernel/time/hrtimer.cc
  kernel/power/suspend.cc
  block/blk-core.cc
  kernel/locking/qrwlock.cc
  kernel/locking/qspinlock_paravirt.cc
  arch/x86/kernel/paravirt-spinlocks.cc
  kernel/softirq.cc
  kernel/irq_work.cc
  # Affinity spreading, lines following CPUs, and the MSI layer.
  kernel/irq/affinity.cc
  kernel/irq/cpuhotplug.cc
  kernel/irq/msi.cc
  drivers/pci/msi.cc
  drivers/iommu/irq_remapping.cc
  drivers/iommu/dmar.cc
  # The interrupt core with its placeholder chips; kernel threads and the
  # architecture's side are host stand-ins.
  kernel/irq/irqdesc.cc
  kernel/irq/chip.cc
  kernel/irq/handle.cc
  kernel/irq/manage.cc
  kernel/irq/spurious.cc
  kernel/irq/dummychip.cc
  kernel/irq/resend.cc
  kernel/irq/pm.cc
  kernel/irq/irqdomain.cc
  kernel/irq/matrix.cc
  kernel/irq/migration.cc
  kernel/irq/proc.cc
  arch/x86/kernel/cpu/mce/core.cc
  tests/host/support/x86_irq.cc
  tests/host/support/x86_vector.cc
  tests/host/support/irq_work.cc
  drivers/base/power/wakeup.cc
  tests/host/support/kthread.cc
  tests/host/support/sched.cc
  tests/host/support/sched_fair.cc
  tests/host/support/init_mm.cc
  kernel/sched/preempt.cc
  kernel/sched/prio.cc
  kernel/sched/wake_q.cc
  kernel/sched/clock.cc
  kernel/sched/isolation.cc
  tests/host/support/cpu_topology.cc
  # The priority map and deadline heap of root domains, and the deadline
  # parameters' arithmetic.
  kernel/sched/cpupri.cc
  kernel/sched/cpudeadline.cc
  kernel/sched/dl_param.cc
  arch/x86/kernel/cpu/common.cc
  arch/x86/kernel/setup_percpu.cc
  init/init_task.cc
  tests/host/support/irqflags.cc
  tests/host/support/sched_clock.cc
  # String routines, character classes, block copy and fill.
  lib/string.cc
  lib/ctype.cc
  arch/x86/lib/memcpy_64.S
  arch/x86/lib/memmove_64.S
  arch/x86/lib/memset_64.S
  arch/x86/lib/copy_page_64.S
  arch/x86/lib/clear_page_64.S
  arch/x86/lib/memcpy_mcsafe_64.S
  arch/x86/lib/mcsafe.cc
  tests/host/support/panic_printk.cc
  tests/host/support/extable.cc
  arch/x86/mm/extable.cc
  # Command-line parameters and the early option pass.
  kernel/params.cc
  init/early_params.cc
  init/boot_options.cc
  kernel/tracepoint.cc
  kernel/panic.cc
  tests/host/support/debug_locks.cc
  tests/host/support/kallsyms.cc
  kernel/reboot.cc
  kernel/printk/kmsg_dump.cc
  # The unwinder and the stacks it walks.
  arch/x86/kernel/unwind_orc.cc
  arch/x86/kernel/dumpstack_64.cc
  # Formatting engine, number parsing, command-line helpers (with the
  # static keys, user-copy and warning stand-ins they call).
  lib/vsprintf.cc
  mm/debug.cc
  kernel/capability.cc
  kernel/cred.cc
  # Credentials, user records, namespaces and identifiers, with the
  # capability rules and the stand-ins of their neighbours.
  kernel/groups.cc
  kernel/user.cc
  kernel/ucount.cc
  kernel/user_namespace.cc
  kernel/pid.cc
  kernel/pid_namespace.cc
  kernel/nsproxy.cc
  kernel/utsname.cc
  init/version.cc
  tests/host/support/security_hooks.cc
  security/commoncap.cc
  security/keys/key.cc
  security/keys/process_keys.cc
  drivers/connector/cn_proc.cc
  fs/exec.cc
  fs/proc/root.cc
  ipc/namespace.cc
  net/core/net_namespace.cc
  kernel/cgroup/namespace.cc
  lib/kasprintf.cc
  lib/kstrtox.cc
  lib/vsscanf.cc
  lib/parser.cc
  lib/glob.cc
  lib/argv_split.cc
  lib/seq_buf.cc
  # Containers, FIFOs, pools, counters, proportions, queue limits.
  lib/kfifo.cc
  lib/genalloc.cc
  lib/flex_array.cc
  lib/percpu_counter.cc
  lib/flex_proportions.cc
  lib/dynamic_queue_limits.cc
  lib/sbitmap.cc
  lib/btree.cc
  lib/assoc_array.cc
  mm/mempool.cc
  # The instruction decoder over the generated opcode tables.
  arch/x86/lib/inat.cc
  arch/x86/lib/insn.cc
  arch/x86/lib/insn-eval.cc
  lib/textsearch.cc
  lib/uuid.cc
  lib/ucs2_string.cc
  lib/net_utils.cc
  fs/seq_file.cc
  lib/cmdline.cc
  lib/siphash.cc
  # Checksums, CRCs, SHA-1 and the pseudo-random generators.
  lib/crc32.cc
  lib/crc-t10dif.cc
  lib/sha1.cc
  lib/random32.cc
  # BLAKE2s with its start-up self-test, and the ChaCha20 block function.
  lib/crypto/blake2s.cc
  lib/crypto/blake2s-selftest.cc
  lib/crypto/chacha.cc
  crypto/crct10dif_common.cc
  crypto/shash.cc
  # The cryptographic API's registry, manager and front ends, and
  # scatter lists.
  crypto/api.cc
  crypto/algapi.cc
  crypto/algboss.cc
  crypto/cipher.cc
  crypto/compress.cc
  crypto/memneq.cc
  crypto/scatterwalk.cc
  crypto/testmgr.cc
  crypto/ahash.cc
  crypto/hmac.cc
  crypto/sha256_generic.cc
  crypto/sha1_generic.cc
  crypto/md5.cc
  crypto/aes_generic.cc
  crypto/crct10dif_generic.cc
  crypto/skcipher.cc
  crypto/blkcipher.cc
  crypto/ablkcipher.cc
  crypto/aead.cc
  crypto/rng.cc
  crypto/akcipher.cc
  crypto/kpp.cc
  crypto/acompress.cc
  crypto/scompress.cc
  crypto/crypto_null.cc
  crypto/dh_helper.cc
  # Multi-precision integers.
  lib/mpi/mpiutil.cc
  lib/mpi/mpicoder.cc
  lib/mpi/mpi-bit.cc
  lib/mpi/mpi-cmp.cc
  lib/mpi/mpi-pow.cc
  lib/mpi/mpih-lowlevel.cc
  lib/mpi/mpih-mul.cc
  lib/mpi/mpih-div.cc
  # The BER decoder, the object identifier registry and the RSA key
  # grammars (their actions come with RSA, or from the test).
  lib/asn1_decoder.cc
  lib/oid_registry.cc
  crypto/rsapubkey.asn1.cc
  crypto/rsaprivkey.asn1.cc
  lib/scatterlist.cc
  lib/sg_pool.cc
  arch/x86/lib/csum-partial_64.cc
  arch/x86/lib/csum-copy_64.S
  arch/x86/lib/csum-wrappers_64.cc
  arch/x86/lib/cmdline.cc
  kernel/jump_label.cc
  # User access: the checked single accesses, block copies and string
  # routines (tests/host/support/user_fault.h turns a test's faults into
  # their fix-ups).
  arch/x86/lib/getuser.S
  arch/x86/lib/putuser.S
  arch/x86/lib/copy_user_64.S
  arch/x86/lib/usercopy_64.cc
  arch/x86/lib/clean_cache_range.cc
  lib/usercopy.cc
  lib/strncpy_from_user.cc
  lib/strnlen_user.cc
  lib/iov_iter.cc
  tests/host/support/warn_printk.cc
  kernel/locking/mutex-rt.cc
  # Host stand-ins of the slab allocator, RCU, workqueues and random numbers.
  tests/host/support/slab.cc
  tests/host/support/percpu.cc
  # Virtually contiguous memory for kvmalloc_node and kvfree.
  tests/host/support/vmalloc.cc
  tests/host/support/rcu.cc
  tests/host/support/srcu.cc
  tests/host/support/workqueue.cc
  tests/host/support/random.cc
  tests/host/support/kmod.cc
  # The kernel log, printk and consoles, with the start-up services they call.
  kernel/printk/printk.cc
  kernel/printk/printk_safe.cc
  kernel/printk/console.cc
  kernel/printk/braille.cc
  drivers/accessibility/braille/braille_console.cc
  kernel/locking/semaphore.cc
  kernel/sched/wait.cc
  kernel/time/jiffies.cc
  # Time keeping: clocksources, the timekeeper, NTP, clock events and
  # high-resolution timers, with the named stand-ins of the tick, the
  # wheel, stop-machine, soft interrupts and the time page they call.
  kernel/time/clocksource.cc
  kernel/time/timekeeping.cc
  kernel/time/ntp.cc
  kernel/time/time.cc
  kernel/time/clockevents.cc
  kernel/time/hrtimer.cc
  kernel/time/tick-common.cc
  kernel/time/tick-oneshot.cc
  kernel/time/tick-broadcast.cc
  kernel/time/tick-broadcast-hrtimer.cc
  kernel/time/tick-sched.cc
  kernel/time/timer.cc
  # The scheduler, RCU, CPU-time timer and profiler entries of the tick.
  tests/host/support/tick_entries.cc
  tests/host/support/stop_machine.cc
  kernel/softirq.cc
  kernel/irq/manage.cc
  tests/host/support/sched_loadavg.cc
  arch/x86/entry/vsyscall/vsyscall_gtod.cc
  arch/x86/kernel/rtc.cc
  fs/timerfd.cc
  # The PC's timers: the TSC's calibration, clocksource, scheduler clock
  # and synchronisation, the HPET, the PIT and the PM timer, and their
  # start-up (tests script the counters, ports and registers).
  arch/x86/kernel/tsc.cc
  arch/x86/kernel/tsc_msr.cc
  arch/x86/kernel/tsc_sync.cc
  arch/x86/kernel/hpet.cc
  arch/x86/kernel/i8253.cc
  arch/x86/kernel/time.cc
  drivers/clocksource/i8253.cc
  drivers/clocksource/acpi_pm.cc
  kernel/crash_core.cc
  arch/x86/lib/delay.cc
  init/calibrate.cc
  mm/memblock.cc
  # The page allocator on a fake memory map (tests/host/support/buddy_memmap.cc).
  mm/page_alloc.cc
  # Page release and the disabled memory controller it uncharges through.
  mm/swap.cc
  mm/memcontrol.cc
  mm/vmstat.cc
  mm/mmzone.cc
  mm/mm_init.cc
  mm/mempolicy.cc
  tests/host/support/buddy_memmap.cc
  tests/host/support/direct_map.cc
  mm/nobootmem.cc
  mm/memtest.cc
  # The BIOS memory map, its options and resources, the resource tree, ROM
  # and BIOS-area probing, the platform tables, and the named stand-ins of
  # the services they report to.
  arch/x86/kernel/e820.cc
  arch/x86/kernel/resource.cc
  arch/x86/kernel/x86_init.cc
  arch/x86/kernel/platform-quirks.cc
  arch/x86/kernel/probe_roms.cc
  arch/x86/kernel/bootflag.cc
  arch/x86/kernel/ebda.cc
  arch/x86/realmode/init.cc
  kernel/resource.cc
  drivers/firmware/memmap.cc
  drivers/firmware/dmi_scan.cc
  drivers/acpi/nvs.cc
  # ACPI: the table layer, the operating-system layer's mappings and
  # register access, the boot tables and their walkers, the x86 boot
  # passes and MP-table entries, and the named stand-ins of the APIC, I/O
  # APIC, PCI and namespace services they call (tests replace those).
  drivers/acpi/fwtables/rsdp.cc
  drivers/acpi/fwtables/fadt.cc
  drivers/acpi/fwtables/list.cc
  drivers/acpi/osl.cc
  drivers/acpi/tables.cc
  drivers/acpi/bus.cc
  drivers/acpi/blacklist.cc
  drivers/acpi/pci_link.cc
  drivers/acpi/bgrt.cc
  drivers/acpi/spcr.cc
  drivers/acpi/processor_core.cc
  drivers/acpi/numa.cc
  drivers/acpi/utils.cc
  arch/x86/kernel/acpi/boot.cc
  arch/x86/kernel/mpparse.cc
  arch/x86/kernel/apic/apic.cc
  arch/x86/kernel/apic/apic_common.cc
  arch/x86/kernel/apic/apic_flat_64.cc
  arch/x86/kernel/apic/apic_noop.cc
  arch/x86/kernel/apic/ipi.cc
  arch/x86/kernel/apic/lapic_timer.cc
  arch/x86/kernel/apic/msi.cc
  arch/x86/kernel/apic/probe_64.cc
  arch/x86/kernel/apic/io_apic.cc
  arch/x86/kernel/i8259.cc
  arch/x86/pci/common.cc
  arch/x86/pci/irq.cc
  tests/host/support/firmware_env.cc
  tests/host/support/fake_ports.cc
  kernel/power/snapshot.cc
  tests/host/support/memory_map.cc
  lib/bust_spinlocks.cc
  tests/host/support/start_kernel.cc
  # Bitmaps and bit search, CPU and node masks, sorting, small arithmetic,
  # ranges, escaping and hex dumps.
  lib/bitmap.cc
  lib/bitmap_str.cc
  lib/find_bit.cc
  lib/hweight.cc
  arch/x86/lib/hweight.S
  lib/cpumask.cc
  lib/nodemask.cc
  kernel/cpu.cc
  kernel/smp.cc
  tests/host/support/smp_ops.cc
  arch/x86/mm/numa_topology.cc
  lib/sort.cc
  lib/bsearch.cc
  lib/math/gcd.cc
  lib/math/lcm.cc
  lib/math/int_sqrt.cc
  lib/math/rational.cc
  lib/math/div64.cc
  lib/math/reciprocal_div.cc
  lib/bcd.cc
  kernel/range.cc
  lib/hexdump.cc
  lib/string_helpers.cc
  # Lists, trees, reference counts, rate limits, klists and run-once.
  lib/list_debug.cc
  lib/list_sort.cc
  lib/plist.cc
  lib/llist.cc
  lib/timerqueue.cc
  lib/rbtree.cc
  lib/interval_tree.cc
  lib/refcount.cc
  lib/dec_and_lock.cc
  lib/lockref.cc
  lib/errseq.cc
  lib/win_minmax.cc
  lib/ratelimit.cc
  lib/klist.cc
  lib/once.cc
  kernel/jump_label.cc
  kernel/module.cc
  # Radix tree, IDR and IDA, resizable hash table.
  lib/radix-tree.cc
  lib/idr.cc
  lib/rhashtable.cc
  # The direct mapping's range splitting and mapped-range table, and
  # identity mappings from a caller's allocator.
  arch/x86/mm/mem_range.cc
  arch/x86/mm/ident_map.cc
  # The interval tree of memory-type reservations.
  arch/x86/mm/pat_rbtree.cc
  # Early ioremap's slots, with the fixed-map writes recorded.
  mm/early_ioremap.cc
  tests/host/support/early_ioremap.cc
  # Exception-table sorting and search, notifier chains.
  lib/extable.cc
  kernel/notifier.cc
  # The in-place cpio reader.
  lib/earlycpio.cc
  # Paravirtual patching, the preemptible-caller check, small x86 helpers.
  arch/x86/kernel/paravirt.cc
  arch/x86/kernel/alternative.cc
  lib/smp_processor_id.cc
  arch/x86/lib/misc.cc
  lib/check_signature.cc
  # Processor identification, capability words, flaws and mitigations,
  # on a programmable fake processor.
  tests/host/support/fake_cpu.cc
  arch/x86/kernel/cpu/identify.cc
  arch/x86/kernel/cpu/cpuid-deps.cc
  arch/x86/kernel/cpu/capflags.cc
  arch/x86/kernel/cpu/scattered.cc
  arch/x86/kernel/cpu/match.cc
  arch/x86/kernel/cpu/flaws.cc
  arch/x86/kernel/cpu/intel.cc
  arch/x86/kernel/cpu/amd.cc
  arch/x86/kernel/cpu/centaur.cc
  arch/x86/kernel/cpu/bugs.cc
  arch/x86/kernel/cpu/tsx.cc
  arch/x86/kernel/cpu/cacheinfo.cc
  arch/x86/kernel/cpu/topology.cc
  arch/x86/kernel/cpu/rdrand.cc
  arch/x86/kernel/cpu/hooks.cc
  kernel/cpu_smt.cc
  arch/x86/kernel/sys_x86_64.cc
  # The file-change notification entries.
  fs/notify/fsnotify.cc
)
