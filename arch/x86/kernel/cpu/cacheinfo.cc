/* Cache descriptors of each processor: the cache sizes of its record and
 * the id of its last-level cache, which the sibling maps compare.
 *
 * Intel and Centaur describe their caches in CPUID leaf 4, one subleaf
 * per cache; older Intel processors only in the descriptor bytes of leaf
 * 2.  AMD has leaf 0x8000001D with the topology extensions, otherwise the
 * L2/L3 leaf 0x80000006.  The last-level-cache id is the APIC id with the
 * bits of the threads sharing the cache cleared (Intel) or shifted out
 * (AMD), so equal ids mean a shared cache.
 *
 * Temporary: the per-processor cache records of the device model and
 * the AMD L3 index controls come with the system file system. */
#include <asm/percpu_early.h>
#include <asm/processor.h>
#include <asm/topology.h>
#include <tarel/errno.h>
#include <tarel/log2.h>
#include <tarel/percpu.h>

#include "cpu.h"

extern "C" {
/* Cache leaves of the processors, counted once on the boot processor. */
u16 num_cache_leaves;
}

/* Leaf 4 / 0x8000001D layout. */
enum cpuid4_cache_type { CTYPE_NULL = 0, CTYPE_DATA = 1, CTYPE_INST = 2, CTYPE_UNIFIED = 3 };

struct _cpuid4_info_regs {
	u32 eax, ebx, ecx;
	unsigned long size;
};

static inline unsigned int cache_type_of(u32 eax) { return eax & 0x1f; }
static inline unsigned int cache_level_of(u32 eax) { return (eax >> 5) & 0x7; }
static inline unsigned int threads_sharing_of(u32 eax) { return ((eax >> 14) & 0xfff) + 1; }

/* The descriptor bytes of leaf 2. */
enum { LVL_1_INST = 1, LVL_1_DATA, LVL_2, LVL_3, LVL_TRACE };

struct _cache_table {
	u8 descriptor;
	char cache_type;
	short size;  /* KB; thousands of micro-ops for the trace cache */
};

static const struct _cache_table cache_table[] = {
	{ 0x06, LVL_1_INST, 8 },      { 0x08, LVL_1_INST, 16 },     { 0x09, LVL_1_INST, 32 },
	{ 0x0a, LVL_1_DATA, 8 },      { 0x0c, LVL_1_DATA, 16 },     { 0x0d, LVL_1_DATA, 16 },
	{ 0x0e, LVL_1_DATA, 24 },     { 0x21, LVL_2, 256 },         { 0x22, LVL_3, 512 },
	{ 0x23, LVL_3, 1024 },        { 0x25, LVL_3, 2048 },        { 0x29, LVL_3, 4096 },
	{ 0x2c, LVL_1_DATA, 32 },     { 0x30, LVL_1_INST, 32 },     { 0x39, LVL_2, 128 },
	{ 0x3a, LVL_2, 192 },         { 0x3b, LVL_2, 128 },         { 0x3c, LVL_2, 256 },
	{ 0x3d, LVL_2, 384 },         { 0x3e, LVL_2, 512 },         { 0x3f, LVL_2, 256 },
	{ 0x41, LVL_2, 128 },         { 0x42, LVL_2, 256 },         { 0x43, LVL_2, 512 },
	{ 0x44, LVL_2, 1024 },        { 0x45, LVL_2, 2048 },        { 0x46, LVL_3, 4096 },
	{ 0x47, LVL_3, 8192 },        { 0x48, LVL_2, 3072 },        { 0x49, LVL_3, 4096 },
	{ 0x4a, LVL_3, 6144 },        { 0x4b, LVL_3, 8192 },        { 0x4c, LVL_3, 12288 },
	{ 0x4d, LVL_3, 16384 },       { 0x4e, LVL_2, 6144 },        { 0x60, LVL_1_DATA, 16 },
	{ 0x66, LVL_1_DATA, 8 },      { 0x67, LVL_1_DATA, 16 },     { 0x68, LVL_1_DATA, 32 },
	{ 0x70, LVL_TRACE, 12 },      { 0x71, LVL_TRACE, 16 },      { 0x72, LVL_TRACE, 32 },
	{ 0x73, LVL_TRACE, 64 },      { 0x78, LVL_2, 1024 },        { 0x79, LVL_2, 128 },
	{ 0x7a, LVL_2, 256 },         { 0x7b, LVL_2, 512 },         { 0x7c, LVL_2, 1024 },
	{ 0x7d, LVL_2, 2048 },        { 0x7f, LVL_2, 512 },         { 0x80, LVL_2, 512 },
	{ 0x82, LVL_2, 256 },         { 0x83, LVL_2, 512 },         { 0x84, LVL_2, 1024 },
	{ 0x85, LVL_2, 2048 },        { 0x86, LVL_2, 512 },         { 0x87, LVL_2, 1024 },
	{ 0xd0, LVL_3, 512 },         { 0xd1, LVL_3, 1024 },        { 0xd2, LVL_3, 2048 },
	{ 0xd6, LVL_3, 1024 },        { 0xd7, LVL_3, 2048 },        { 0xd8, LVL_3, 4096 },
	{ 0xdc, LVL_3, 2048 },        { 0xdd, LVL_3, 4096 },        { 0xde, LVL_3, 8192 },
	{ 0xe2, LVL_3, 2048 },        { 0xe3, LVL_3, 4096 },        { 0xe4, LVL_3, 8192 },
	{ 0xea, LVL_3, 12288 },       { 0xeb, LVL_3, 18432 },       { 0xec, LVL_3, 24576 },
	{ 0x00, 0, 0 },
};
static_assert(sizeof(cache_table) / sizeof(cache_table[0]) == 73, "72 rows and the end");

static unsigned int cache_leaf_op(const struct cpuinfo_x86 *c)
{
	return c->x86_vendor == X86_VENDOR_AMD ? 0x8000001d : 4;
}

/* Subleaf index of leaf 4 (or AMD's 0x8000001D with the topology
 * extensions); -EIO for the type-0 entry that ends the list. */
static int cpuid4_cache_lookup_regs(const struct cpuinfo_x86 *c, int index,
				    struct _cpuid4_info_regs *leaf)
{
	u32 eax, ebx, ecx, edx;

	cpuid_count(cache_leaf_op(c), index, &eax, &ebx, &ecx, &edx);
	if (cache_type_of(eax) == CTYPE_NULL)
		return -EIO;

	leaf->eax = eax;
	leaf->ebx = ebx;
	leaf->ecx = ecx;
	/* sets x line size x partitions x ways, each stored minus one */
	leaf->size = (unsigned long)(ecx + 1) * ((ebx & 0xfff) + 1) * (((ebx >> 12) & 0x3ff) + 1) *
		     (((ebx >> 22) & 0x3ff) + 1);
	return 0;
}

static int find_num_cache_leaves(const struct cpuinfo_x86 *c)
{
	unsigned int op = cache_leaf_op(c);
	u32 eax, ebx, ecx, edx;
	int i = -1;

	do {
		++i;
		cpuid_count(op, i, &eax, &ebx, &ecx, &edx);
	} while (cache_type_of(eax) != CTYPE_NULL);
	return i;
}

/* The APIC id without the bits of the threads sharing a cache. */
static unsigned int cache_id_of(const struct cpuinfo_x86 *c, u32 eax)
{
	unsigned int index_msb = (unsigned int)order_base_2(threads_sharing_of(eax));

	return c->apicid & ~((1u << index_msb) - 1);
}

static const struct _cache_table *find_descriptor(u8 des)
{
	for (const struct _cache_table *t = cache_table; t->descriptor; t++)
		if (t->descriptor == des)
			return t;
	return nullptr;
}

static bool cache_leaves_counted;

extern "C" void init_intel_cacheinfo(struct cpuinfo_x86 *c)
{
	unsigned int trace = 0, l1i = 0, l1d = 0, l2 = 0, l3 = 0;
	unsigned int new_l1d = 0, new_l1i = 0, new_l2 = 0, new_l3 = 0;
	unsigned int l2_id = 0, l3_id = 0;
	unsigned int cpu = c->cpu_index;

	if (c->cpuid_level > 3) {
		/* The boot processor counts; the others have the same
		 * caches. */
		if (c == &boot_cpu_data || !cache_leaves_counted) {
			num_cache_leaves = (u16)find_num_cache_leaves(c);
			cache_leaves_counted = true;
		}

		for (int i = 0; i < num_cache_leaves; i++) {
			struct _cpuid4_info_regs leaf;

			if (cpuid4_cache_lookup_regs(c, i, &leaf) < 0)
				continue;
			switch (cache_level_of(leaf.eax)) {
			case 1:
				if (cache_type_of(leaf.eax) == CTYPE_DATA)
					new_l1d = (unsigned int)(leaf.size / 1024);
				else if (cache_type_of(leaf.eax) == CTYPE_INST)
					new_l1i = (unsigned int)(leaf.size / 1024);
				break;
			case 2:
				new_l2 = (unsigned int)(leaf.size / 1024);
				l2_id = cache_id_of(c, leaf.eax);
				break;
			case 3:
				new_l3 = (unsigned int)(leaf.size / 1024);
				l3_id = cache_id_of(c, leaf.eax);
				break;
			default:
				break;
			}
		}
	}

	/* The descriptors of leaf 2: without leaf 4, or for the trace cache
	 * of family 15, which leaf 4 does not describe. */
	if ((num_cache_leaves == 0 || c->x86 == 15) && c->cpuid_level > 1) {
		bool only_trace = num_cache_leaves != 0;
		u32 regs[4];
		unsigned int n = cpuid_eax(2) & 0xff;

		for (unsigned int i = 0; i < n; i++) {
			const u8 *dp = (const u8 *)regs;

			cpuid(2, &regs[0], &regs[1], &regs[2], &regs[3]);
			/* A register with bit 31 set holds no descriptors. */
			for (u32 &r : regs)
				if (r & (1u << 31))
					r = 0;
			/* Byte 0 is the repeat count. */
			for (int j = 1; j < 16; j++) {
				const struct _cache_table *t;

				if (!dp[j])
					continue;
				t = find_descriptor(dp[j]);
				if (!t || (only_trace && t->cache_type != LVL_TRACE))
					continue;
				switch (t->cache_type) {
				case LVL_1_INST:
					l1i += (unsigned int)t->size;
					break;
				case LVL_1_DATA:
					l1d += (unsigned int)t->size;
					break;
				case LVL_2:
					l2 += (unsigned int)t->size;
					break;
				case LVL_3:
					l3 += (unsigned int)t->size;
					break;
				case LVL_TRACE:
					trace += (unsigned int)t->size;
					break;
				}
			}
		}
	}

	if (new_l1d)
		l1d = new_l1d;
	if (new_l1i)
		l1i = new_l1i;
	if (new_l2) {
		l2 = new_l2;
		per_cpu(cpu_llc_id, cpu) = (u16)l2_id;
	}
	if (new_l3) {
		l3 = new_l3;
		per_cpu(cpu_llc_id, cpu) = (u16)l3_id;
	}
	/* No cache description: the package is one cache domain. */
	if (per_cpu(cpu_llc_id, cpu) == BAD_APICID)
		per_cpu(cpu_llc_id, cpu) = c->phys_proc_id;

	c->x86_cache_size = l3 ? l3 : (l2 ? l2 : (l1i + l1d));
	if (!l2)
		cpu_detect_cache_sizes(c);
}

extern "C" void init_amd_cacheinfo(struct cpuinfo_x86 *c)
{
	if (boot_cpu_has(X86_FEATURE_TOPOEXT))
		num_cache_leaves = (u16)find_num_cache_leaves(c);
	else if (c->extended_cpuid_level >= 0x80000006)
		/* L1 data, L1 instruction, L2, and L3 when leaf 0x80000006
		 * reports an associativity for it. */
		num_cache_leaves = (cpuid_edx(0x80000006) & 0xf000) ? 4 : 3;
}

extern "C" void cacheinfo_amd_init_llc_id(struct cpuinfo_x86 *c, int cpu, u8 node_id)
{
	/* No L3: the id stays as the package or node code set it. */
	if (!cpuid_edx(0x80000006))
		return;

	if (c->x86 < 0x17) {
		/* The L3 is per node (die). */
		per_cpu(cpu_llc_id, cpu) = node_id;
	} else if (c->x86 == 0x17 && c->x86_model <= 0x1f) {
		/* One L3 per core complex of eight threads. */
		per_cpu(cpu_llc_id, cpu) = (u16)(c->apicid >> 3);
	} else {
		int leaves = find_num_cache_leaves(c);
		u32 eax, ebx, ecx, edx;

		if (leaves == 0)
			return;
		cpuid_count(0x8000001d, leaves - 1, &eax, &ebx, &ecx, &edx);
		if (eax)
			per_cpu(cpu_llc_id, cpu) =
				(u16)(c->apicid >> order_base_2(threads_sharing_of(eax)));
	}
}
