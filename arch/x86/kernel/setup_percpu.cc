/* Per-CPU areas of the x86-64 kernel.
 *
 * The image links one template of the per-CPU variables (zero-based, see
 * tarel/percpu-defs.h).  setup_per_cpu_areas gives every possible
 * processor its own copy, built by the per-CPU allocator as its first
 * chunk, and records each copy's offset in __per_cpu_offset, in that
 * processor's this_cpu_off, and (for the boot processor at once, for the
 * others when they start) in the GS base.  Until then every offset is the
 * template's own address and the boot processor uses the template. */
#include <asm/percpu.h>
#include <asm/sections.h>
#include <tarel/percpu-defs.h>
#include <tarel/threads.h>

#ifdef TAREL_HOSTED

/* Test processes use the plain globals: every offset is 0. */
extern "C" {
unsigned long __per_cpu_offset[NR_CPUS];
}
DEFINE_PER_CPU_READ_MOSTLY(unsigned long, this_cpu_off);

#else

/* Both start as the template's address, which only the linker knows: C++
 * cannot initialise an object from a symbol's address cast to an integer
 * without a run-time constructor, so the words are laid out here. */
__asm__(".pushsection .data..read_mostly, \"aw\"\n"
	".balign 8\n"
	".globl __per_cpu_offset\n"
	".type __per_cpu_offset, @object\n"
	"__per_cpu_offset:\n"
	".rept " __stringify(NR_CPUS) "\n"
	".quad __per_cpu_load\n"
	".endr\n"
	".size __per_cpu_offset, . - __per_cpu_offset\n"
	".popsection\n"
	".pushsection .data..percpu..read_mostly, \"aw\"\n"
	".balign 8\n"
	".globl this_cpu_off\n"
	".type this_cpu_off, @object\n"
	"this_cpu_off:\n"
	".quad __per_cpu_load\n"
	".size this_cpu_off, 8\n"
	".popsection\n");

/* This processor's number; 0 in the template, which is the boot
 * processor's until the copies exist. */
DEFINE_PER_CPU_READ_MOSTLY(int, cpu_number);

#define pr_fmt(fmt) "setup_percpu: " fmt

#include <asm/cpumask.h>
#include <asm/desc.h>
#include <asm/page.h>
#include <asm/percpu_early.h>
#include <asm/pgtable.h>
#include <asm/processor.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/memblock.h>
#include <tarel/mmzone.h>
#include <tarel/nodemask.h>
#include <tarel/panic.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>
#include <tarel/start_kernel.h>

/* The processors' APIC and ACPI ids, filled by the firmware-table parsers
 * (into the early arrays until the per-CPU areas exist). */
DEFINE_EARLY_PER_CPU(u16, x86_cpu_to_apicid, BAD_APICID);
DEFINE_EARLY_PER_CPU(u16, x86_bios_cpu_apicid, BAD_APICID);
DEFINE_EARLY_PER_CPU(u32, x86_cpu_to_acpiid, U32_MAX_ACPIID);

extern "C" {
void setup_node_to_cpumask_map(void);
void setup_cpu_local_masks(void);
}

/* Node distances as the NUMA code reports them. */
#define LOCAL_DISTANCE 10
#define REMOTE_DISTANCE 20
/* Per-CPU units above 16 MiB, away from the ISA DMA zone. */
#define PERCPU_GOAL (16UL << 20)
/* Units are allocated in whole 2-MiB blocks, the direct mapping's large
 * page, so that a group's units share its TLB entries. */
#define PERCPU_ATOM_SIZE PMD_SIZE

static int __init pcpu_cpu_distance(unsigned int from, unsigned int to)
{
	return early_cpu_to_node(from) == early_cpu_to_node(to) ? LOCAL_DISTANCE : REMOTE_DISTANCE;
}

static void *__init pcpu_fc_alloc(unsigned int cpu, size_t size, size_t align)
{
	int node = early_cpu_to_node(cpu);
	void *ptr;

	if (node < 0 || !node_online(node) || !NODE_DATA(node)) {
		ptr = memblock_virt_alloc_try_nid_nopanic(size, align, PERCPU_GOAL, MEMBLOCK_ALLOC_ACCESSIBLE,
							  NUMA_NO_NODE);
		pr_info("cpu %d has no node %d or node-local memory\n", cpu, node);
		pr_debug("per cpu data for cpu%d %lu bytes at %016lx\n", cpu, (unsigned long)size,
			 ptr ? (unsigned long)__pa(ptr) : 0UL);
	} else {
		ptr = memblock_virt_alloc_try_nid_nopanic(size, align, PERCPU_GOAL, MEMBLOCK_ALLOC_ACCESSIBLE, node);
		pr_debug("per cpu data for cpu%d %lu bytes on node%d at %016lx\n", cpu, (unsigned long)size, node,
			 ptr ? (unsigned long)__pa(ptr) : 0UL);
	}
	return ptr;
}

static void __init pcpu_fc_free(void *ptr, size_t size)
{
	memblock_free(__pa(ptr), size);
}

static void __init pcpup_populate_pte(unsigned long addr)
{
	populate_extra_pte(addr);
}

extern "C" void __init setup_per_cpu_areas(void)
{
	unsigned int cpu;
	int rc = -EINVAL;

	pr_info("NR_CPUS:%d nr_cpumask_bits:%d nr_cpu_ids:%u nr_node_ids:%d\n", NR_CPUS, nr_cpumask_bits,
		nr_cpu_ids, nr_node_ids);

	if (pcpu_chosen_fc != PCPU_FC_PAGE) {
		rc = pcpu_embed_first_chunk(PERCPU_MODULE_RESERVE, PERCPU_DYNAMIC_RESERVE, PERCPU_ATOM_SIZE,
					    pcpu_cpu_distance, pcpu_fc_alloc, pcpu_fc_free);
		if (rc < 0)
			pr_warn("%s allocator failed (%d), falling back to page size\n",
				pcpu_fc_names[pcpu_chosen_fc], rc);
	}
	if (rc < 0)
		rc = pcpu_page_first_chunk(PERCPU_MODULE_RESERVE, pcpu_fc_alloc, pcpu_fc_free, pcpup_populate_pte);
	if (rc < 0)
		panic("cannot initialize percpu area (err=%d)", rc);

	/* Each processor's copy lies at its unit; the template is at 0. */
	unsigned long delta = (unsigned long)pcpu_base_addr - (unsigned long)__per_cpu_start;
	for_each_possible_cpu(cpu) {
		per_cpu_offset(cpu) = delta + pcpu_unit_offsets[cpu];
		per_cpu(this_cpu_off, cpu) = per_cpu_offset(cpu);
		per_cpu(cpu_number, cpu) = cpu;
		per_cpu(x86_cpu_to_apicid, cpu) = early_per_cpu_map(x86_cpu_to_apicid, cpu);
		per_cpu(x86_bios_cpu_apicid, cpu) = early_per_cpu_map(x86_bios_cpu_apicid, cpu);
		per_cpu(x86_cpu_to_acpiid, cpu) = early_per_cpu_map(x86_cpu_to_acpiid, cpu);
		per_cpu(irq_stack_ptr, cpu) = per_cpu(irq_stack_union.irq_stack, cpu) + IRQ_STACK_SIZE;
		per_cpu(x86_cpu_to_node_map, cpu) = early_per_cpu_map(x86_cpu_to_node_map, cpu);
		per_cpu(numa_node, cpu) = early_cpu_to_node(cpu);

		/* The boot processor moves to its own copy now: every %gs
		 * access from here on reaches it. */
		if (!cpu)
			switch_to_new_gdt(cpu);
	}

	early_per_cpu_ptr(x86_cpu_to_apicid) = nullptr;
	early_per_cpu_ptr(x86_bios_cpu_apicid) = nullptr;
	early_per_cpu_ptr(x86_cpu_to_acpiid) = nullptr;
	early_per_cpu_ptr(x86_cpu_to_node_map) = nullptr;

	setup_node_to_cpumask_map();
	setup_cpu_local_masks();
}

#endif

#include <asm/stackprotector.h>

/* This processor's copy of the stack-protector canary. */
DEFINE_PER_CPU(unsigned long, stack_canary);
