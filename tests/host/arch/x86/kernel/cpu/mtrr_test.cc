/* Adding and removing variable MTRR ranges on the fake processor: the
 * register halves the rendezvous writes, the use counts, which overlaps
 * share, replace or are refused, the processor and chipset checks, and
 * the drivers' write-combining handles.  The firmware left one register:
 * write-back over the first 2 GiB, with an uncachable default. */
#include "cpu_host.h"

#include <map>
#include <tuple>

#include <asm/e820/api.h>
#include <asm/mtrr.h>
#include <tarel/stop_machine.h>
#include "../../../../../../arch/x86/kernel/cpu/mtrr/mtrr.h"

namespace {

bool g_pat;
int g_pat_inits;
/* Boot-time PCI configuration space: (slot, function, offset) on bus 0;
 * everything else reads as no device. */
std::map<std::tuple<u8, u8, u8>, u32> g_pci;

} // namespace

/* The page attribute, TLB and stop-machine services the MTRR code calls,
 * and the processor's control register 0. */
extern "C" {
/* Protected mode, paging and write protection, as in a running kernel. */
unsigned long tarel_host_cr0 = 0x80050033UL;

int stop_machine_cpuslocked(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus)
{
	return stop_machine(fn, data, cpus);
}

bool pat_enabled(void)
{
	return g_pat;
}

void pat_init(void)
{
	g_pat_inits++;
}

void pat_disable(const char *reason)
{
	g_pat = false;
}

void __flush_tlb(void)
{
}

extern unsigned int tarel_host_warn_count;
int mtrr_trim_uncached_memory(unsigned long end_pfn);

u32 read_pci_config(u8 bus, u8 slot, u8 func, u8 offset)
{
	auto it = g_pci.find({ slot, func, offset });
	return bus == 0 && it != g_pci.end() ? it->second : 0xffffffffU;
}
}

namespace {

constexpr unsigned int NR_VAR = 8;
/* MTRRcap: 8 variable ranges, fixed ranges, write-combining. */
constexpr u64 CAP = 0x508;
constexpr u64 CAP_NO_WC = 0x108;
/* MTRRdefType: MTRRs and fixed ranges on, default uncachable. */
constexpr u64 DEFTYPE_ON = 0xc00;
/* 40 physical address bits: a mask register keeps bits 12-39. */
constexpr u64 ADDR_MASK = (1ULL << 40) - 1;

u64 var_base(unsigned int reg)
{
	return fake_cpu_msr(MTRRphysBase_MSR(reg));
}

u64 var_mask(unsigned int reg)
{
	return fake_cpu_msr(MTRRphysMask_MSR(reg));
}

/* The mask register's value for a range of size pages. */
constexpr u64 mask_of(u64 pages)
{
	return (~((pages << 12) - 1) & ADDR_MASK) | 0x800;
}

class Mtrr : public ::testing::Test {
protected:
	log_capture log;

	void SetUp() override { boot(CAP, DEFTYPE_ON); }

	/* The boot processor (Nehalem unless told otherwise) reads the
	 * firmware's registers. */
	void boot(u64 cap, u64 deftype, u8 family = 6, u8 model = 0x1a, u8 stepping = 5)
	{
		boot_with(cap, deftype, { { 0, 0x80000, MTRR_TYPE_WRBACK } }, family, model, stepping);
	}

	struct fw_reg {
		u64 base, size; /* pages */
		unsigned int type;
	};

	void boot_with(u64 cap, u64 deftype, std::initializer_list<fw_reg> regs, u8 family = 6, u8 model = 0x1a,
		       u8 stepping = 5)
	{
		reset_cpu_state();
		set_boot_cpu(X86_VENDOR_INTEL, family, model, stepping);
		set_cpu_cap(&boot_cpu_data, X86_FEATURE_MTRR);
		set_cpu_cap(&boot_cpu_data, X86_FEATURE_PGE);
		boot_cpu_data.extended_cpuid_level = 0x80000008;
		boot_cpu_data.x86_phys_bits = 40;
		fake_cpu_set_cpuid(0x80000008, 0, 0x3028, 0, 0, 0);

		fake_cpu_set_msr(MSR_MTRRcap, cap);
		fake_cpu_set_msr(MSR_MTRRdefType, deftype);
		for (unsigned int i = 0; i < NR_VAR; i++) {
			fake_cpu_set_msr(MTRRphysBase_MSR(i), 0);
			fake_cpu_set_msr(MTRRphysMask_MSR(i), 0);
		}
		unsigned int n = 0;
		for (const fw_reg &r : regs) {
			fake_cpu_set_msr(MTRRphysBase_MSR(n), r.base << 12 | r.type);
			fake_cpu_set_msr(MTRRphysMask_MSR(n), mask_of(r.size));
			n++;
		}
		const u32 fixed[] = { 0x250, 0x258, 0x259, 0x268, 0x269, 0x26a, 0x26b,
				      0x26c, 0x26d, 0x26e, 0x26f };
		for (u32 msr : fixed)
			fake_cpu_set_msr(msr, 0x0606060606060606ULL);

		g_pat = false;
		g_pat_inits = 0;
		g_pci.clear();
		/* 00:00.0, an i440FX host bridge. */
		host_bridge(0, 0x8086, 0x1237, 2);

		changed_by_mtrr_cleanup = 0;
		log.start();
		mtrr_bp_init();
	}

	void host_bridge(u8 slot, u16 vendor, u16 device, u8 revision)
	{
		g_pci[{ slot, 0, 0x00 }] = (u32)device << 16 | vendor;
		g_pci[{ slot, 0, 0x08 }] = 0x06000000U | revision;
	}

	/* Registers in use, firmware's included. */
	unsigned int used()
	{
		unsigned int n = 0;

		for (unsigned int i = 0; i < NR_VAR; i++)
			n += (var_mask(i) & 0x800) != 0;
		return n;
	}
};

TEST_F(Mtrr, AddWritesBothHalvesAndDeleteFreesWithTheLastUse)
{
	ASSERT_TRUE(mtrr_enabled());
	ASSERT_EQ(num_var_ranges, NR_VAR);
	/* PAT was programmed once, in the window that read the registers. */
	EXPECT_EQ(g_pat_inits, 1);

	/* 16 MiB write-combining at 3.25 GiB: the first free register. */
	const int reg = mtrr_add_page(0xd0000, 0x1000, MTRR_TYPE_WRCOMB, true);
	ASSERT_EQ(reg, 1);
	EXPECT_EQ(var_base(1), 0xd0000000ULL | MTRR_TYPE_WRCOMB);
	EXPECT_EQ(var_mask(1), mask_of(0x1000));
	EXPECT_EQ(mtrr_usage_table[1], 1U);
	/* MTRRs and caches are back on. */
	EXPECT_EQ(fake_cpu_msr(MSR_MTRRdefType), DEFTYPE_ON);
	EXPECT_EQ(tarel_host_cr0 & 0x40000000UL, 0UL);

	/* The same range again shares the register. */
	EXPECT_EQ(mtrr_add(0xd0000000UL, 0x1000000UL, MTRR_TYPE_WRCOMB, true), 1);
	EXPECT_EQ(mtrr_usage_table[1], 2U);

	EXPECT_EQ(mtrr_del_page(-1, 0xd0000, 0x1000), 1);
	EXPECT_EQ(var_mask(1), mask_of(0x1000));
	EXPECT_EQ(mtrr_del(1, 0, 0), 1);
	EXPECT_EQ(var_mask(1) & 0x800, 0U);
	EXPECT_EQ(mtrr_usage_table[1], 0U);
	EXPECT_EQ(mtrr_del_page(1, 0, 0), -EINVAL);
	EXPECT_TRUE(log.has("mtrr: MTRR 1 not used"));

	/* The firmware's register counts as used once and can be freed. */
	EXPECT_EQ(mtrr_usage_table[0], 1U);
}

/* Each refusal leaves every register as it was. */
TEST_F(Mtrr, Refusals)
{
	struct {
		const char *what;
		unsigned long base, size;
		unsigned int type;
		int err;
		const char *line;
	} cases[] = {
		{ "not a power of two", 0xd0000, 3, MTRR_TYPE_WRCOMB, -EINVAL,
		  "mtrr: base(0xd0000000) is not aligned on a size(0x3000) boundary" },
		{ "not a multiple of the size", 0xd0006, 4, MTRR_TYPE_WRCOMB, -EINVAL,
		  "mtrr: base(0xd0006000) is not aligned on a size(0x4000) boundary" },
		{ "type 7", 0xd0000, 4, 7, -EINVAL, "mtrr: type: 7 invalid" },
		{ "empty", 0, 0, MTRR_TYPE_UNCACHABLE, -EINVAL, "mtrr: zero sized request" },
		{ "beyond 40 bits", 1UL << 28, 0x100, MTRR_TYPE_UNCACHABLE, -EINVAL,
		  "mtrr: base or size exceeds the MTRR width" },
		{ "write-combining inside write-back", 0x1000, 0x100, MTRR_TYPE_WRCOMB, -EINVAL,
		  "mtrr: type mismatch for 1000000,100000 old: write-back new: write-combining" },
		{ "write-through around write-protect", 0xc0000, 0x20000, MTRR_TYPE_WRTHROUGH, -EINVAL,
		  "mtrr: 0xc0000000,0x20000000 overlaps existing 0xc0000000,0x10000000" },
	};

	ASSERT_EQ(mtrr_add_page(0xc0000, 0x10000, MTRR_TYPE_WRPROT, true), 1);
	for (auto &c : cases) {
		log.start();
		EXPECT_EQ(mtrr_add_page(c.base, c.size, c.type, true), c.err) << c.what;
		EXPECT_TRUE(log.has(c.line)) << c.what << "\n" << log.all();
		EXPECT_EQ(used(), 2U) << c.what;
	}

	log.start();
	EXPECT_EQ(mtrr_add(0xd0000800UL, 0x1000, MTRR_TYPE_UNCACHABLE, true), -EINVAL);
	EXPECT_EQ(mtrr_del(-1, 0xd0000000UL, 0x1800), -EINVAL);
	EXPECT_EQ(log.starting("mtrr: size and base must be multiples of 4 kiB").size(), 2U);

	log.start();
	EXPECT_EQ(mtrr_del_page((int)NR_VAR, 0, 0), -EINVAL);
	EXPECT_TRUE(log.has("mtrr: register: 8 too big"));
	EXPECT_EQ(mtrr_del_page(-1, 0xe0000, 0x100), -EINVAL);
	EXPECT_EQ(used(), 2U);
}

/* Uncachable wins over anything, write-through over write-back: such
 * overlaps get registers of their own. */
TEST_F(Mtrr, CompatibleTypesOverlap)
{
	const struct {
		const char *what;
		unsigned long base, size;
		unsigned int type;
	} cases[] = {
		{ "uncachable inside write-back", 0x10000, 0x1000, MTRR_TYPE_UNCACHABLE },
		{ "write-through inside write-back", 0x20000, 0x1000, MTRR_TYPE_WRTHROUGH },
		{ "uncachable at 4 GiB", 0x100000, 0x100, MTRR_TYPE_UNCACHABLE },
		{ "write-back around uncachable", 0x100000, 0x200, MTRR_TYPE_WRBACK },
	};
	int regs[4];
	int n = 0;

	for (auto &c : cases) {
		regs[n] = mtrr_add_page(c.base, c.size, c.type, true);
		EXPECT_EQ(regs[n], n + 1) << c.what;
		n++;
	}
	EXPECT_EQ(used(), 5U);

	/* Write-back inside write-back shares the firmware's register. */
	EXPECT_EQ(mtrr_add_page(0x30000, 0x1000, MTRR_TYPE_WRBACK, true), 0);
	EXPECT_EQ(mtrr_usage_table[0], 2U);

	for (int i = 0; i < n; i++)
		EXPECT_EQ(mtrr_del_page(regs[i], 0, 0), regs[i]);
	EXPECT_EQ(used(), 1U);
}

/* A range that encloses one register of its own type takes its place and
 * its uses; enclosing two, neither is replaced. */
TEST_F(Mtrr, EnclosingReplaces)
{
	ASSERT_EQ(mtrr_add_page(0xd0000, 0x100, MTRR_TYPE_WRCOMB, true), 1);
	ASSERT_EQ(mtrr_add_page(0xd0000, 0x100, MTRR_TYPE_WRCOMB, true), 1);
	ASSERT_EQ(mtrr_add_page(0xd0100, 0x100, MTRR_TYPE_WRCOMB, true), 2);

	/* Two of its type inside: a third register, the two stay. */
	EXPECT_EQ(mtrr_add_page(0xd0000, 0x200, MTRR_TYPE_WRCOMB, true), 3);
	EXPECT_EQ(var_mask(1), mask_of(0x100));
	EXPECT_EQ(var_mask(2), mask_of(0x100));
	EXPECT_EQ(mtrr_del_page(3, 0, 0), 3);
	EXPECT_EQ(mtrr_del_page(2, 0, 0), 2);

	/* One inside: replaced in place, its two uses and this one. */
	EXPECT_EQ(mtrr_add_page(0xd0000, 0x400, MTRR_TYPE_WRCOMB, true), 1);
	EXPECT_EQ(var_base(1), 0xd0000000ULL | MTRR_TYPE_WRCOMB);
	EXPECT_EQ(var_mask(1), mask_of(0x400));
	EXPECT_EQ(mtrr_usage_table[1], 3U);
	EXPECT_EQ(used(), 2U);

	/* Without increment the uses carry over unchanged. */
	EXPECT_EQ(mtrr_add_page(0xd0000, 0x800, MTRR_TYPE_WRCOMB, false), 1);
	EXPECT_EQ(mtrr_usage_table[1], 3U);
	EXPECT_EQ(var_mask(1), mask_of(0x800));
}

TEST_F(Mtrr, FullRefusesUntilOneIsFreed)
{
	for (unsigned int i = 1; i < NR_VAR; i++)
		ASSERT_EQ(mtrr_add_page(0x100000 + i * 0x100, 0x100, MTRR_TYPE_UNCACHABLE, true), (int)i);
	EXPECT_EQ(mtrr_add_page(0x200000, 0x100, MTRR_TYPE_UNCACHABLE, true), -ENOSPC);
	EXPECT_TRUE(log.has("mtrr: no more MTRRs available"));
	EXPECT_EQ(mtrr_del_page(-1, 0x100300, 0x100), 3);
	EXPECT_EQ(mtrr_add_page(0x200000, 0x100, MTRR_TYPE_UNCACHABLE, true), 3);
	EXPECT_EQ(var_base(3), 0x200000000ULL | MTRR_TYPE_UNCACHABLE);
}

/* Early Pentium Pro steppings: 4 MiB alignment, and no writable range
 * over 0x70000000-0x7003FFFF; from stepping 8 on, neither applies. */
TEST_F(Mtrr, PentiumProErrata)
{
	const struct {
		u8 stepping;
		unsigned long base, size;
		unsigned int type;
		int err;
		const char *line;
	} cases[] = {
		{ 7, 0xd0100, 0x100, MTRR_TYPE_UNCACHABLE, -EINVAL, "mtrr: base(0xd0100000) is not 4 MiB aligned" },
		{ 7, 0x70000, 0x400, MTRR_TYPE_WRCOMB, -EINVAL,
		  "mtrr: writable mtrr between 0x70000000 and 0x7003FFFF may hang the CPU." },
		{ 7, 0x70000, 0x400, MTRR_TYPE_WRBACK, -EINVAL,
		  "mtrr: writable mtrr between 0x70000000 and 0x7003FFFF may hang the CPU." },
		{ 7, 0x70000, 0x400, MTRR_TYPE_UNCACHABLE, 1, nullptr },
		{ 7, 0xd0000, 0x400, MTRR_TYPE_WRCOMB, 1, nullptr },
		{ 8, 0xd0100, 0x100, MTRR_TYPE_UNCACHABLE, 1, nullptr },
		/* Inside the firmware's write-back register: shared. */
		{ 8, 0x70000, 0x400, MTRR_TYPE_WRBACK, 0, nullptr },
	};

	for (auto &c : cases) {
		boot(CAP, DEFTYPE_ON, 6, 1, c.stepping);
		EXPECT_EQ(mtrr_add_page(c.base, c.size, c.type, true), c.err) << c.line;
		if (c.line)
			EXPECT_TRUE(log.has(c.line)) << log.all();
	}
}

/* Write-combining needs the processor's support and a host bridge that
 * does not corrupt it; other types are not affected. */
TEST_F(Mtrr, WriteCombiningRefused)
{
	const struct {
		const char *what;
		u64 cap;
		u16 vendor, device;
		u8 revision;
		int err;
		const char *line;
	} cases[] = {
		{ "no support", CAP_NO_WC, 0x8086, 0x1237, 2, -ENOSYS, nullptr },
		{ "ServerWorks LE rev 5", CAP, 0x1166, 0x0009, 5, -ENOSYS,
		  "mtrr: Serverworks LE rev < 6 detected. Write-combining disabled." },
		{ "ServerWorks LE rev 6", CAP, 0x1166, 0x0009, 6, 1, nullptr },
		{ "Intel 450NX", CAP, 0x8086, 0x84ca, 0, -ENOSYS, "mtrr: Intel 450NX MMC detected. Write-combining disabled." },
	};

	for (auto &c : cases) {
		boot(c.cap, DEFTYPE_ON);
		/* The bridge behind a display controller at 00:00.0. */
		g_pci[{ 0, 0, 0x00 }] = 0x11111234;
		g_pci[{ 0, 0, 0x08 }] = 0x03000000;
		host_bridge(5, c.vendor, c.device, c.revision);

		EXPECT_EQ(mtrr_add_page(0xd0000, 0x100, MTRR_TYPE_WRCOMB, true), c.err) << c.what;
		if (c.err < 0) {
			EXPECT_TRUE(log.has("mtrr: your processor doesn't support write-combining")) << c.what;
			EXPECT_EQ(mtrr_add_page(0xd0000, 0x100, MTRR_TYPE_UNCACHABLE, true), 1) << c.what;
		}
		if (c.line)
			EXPECT_TRUE(log.has(c.line)) << c.what << "\n" << log.all();
	}
}

TEST_F(Mtrr, DisabledMtrrs)
{
	boot(CAP, 0);
	EXPECT_FALSE(mtrr_enabled());
	EXPECT_EQ(mtrr_add_page(0xd0000, 0x100, MTRR_TYPE_UNCACHABLE, true), -ENXIO);
	EXPECT_EQ(mtrr_add(0xd0000000UL, 0x100000, MTRR_TYPE_UNCACHABLE, true), -ENODEV);
	EXPECT_EQ(mtrr_del_page(0, 0, 0), -ENODEV);
	EXPECT_EQ(mtrr_del(0, 0, 0), -ENODEV);
	EXPECT_EQ(arch_phys_wc_add(0xd0000000UL, 0x100000), 0);
	EXPECT_EQ(fake_cpu_msr_writes(MTRRphysMask_MSR(1)), 0U);
}

/* Without PAT a driver's write-combining takes a register; the handle is
 * the register plus 1000.  With PAT nothing is spent. */
TEST_F(Mtrr, WriteCombiningHandles)
{
	const int h = arch_phys_wc_add(0xd0000000UL, 0x1000000UL);
	EXPECT_EQ(h, 1001);
	EXPECT_EQ(arch_phys_wc_index(h), 1);
	EXPECT_EQ(var_base(1), 0xd0000000ULL | MTRR_TYPE_WRCOMB);
	arch_phys_wc_del(h);
	EXPECT_EQ(var_mask(1) & 0x800, 0U);

	/* A failure is reported with its range and returned.  The report
	 * has no line end: the next message completes its line. */
	EXPECT_EQ(arch_phys_wc_add(0xd0000000UL, 0x3000), -EINVAL);
	printk(KERN_CONT "\n");
	EXPECT_EQ(log.starting("mtrr: Failed to add WC MTRR for [").size(), 1U) << log.all();

	/* A handle that is not one only warns, and deletes nothing. */
	ASSERT_EQ(mtrr_add_page(0xd0000, 0x100, MTRR_TYPE_WRCOMB, true), 1);
	const unsigned int warnings = tarel_host_warn_count;
	arch_phys_wc_del(1);
	EXPECT_EQ(tarel_host_warn_count, warnings + 1);
	arch_phys_wc_del(0);
	EXPECT_EQ(tarel_host_warn_count, warnings + 1);
	EXPECT_EQ(mtrr_usage_table[1], 1U);
	EXPECT_EQ(arch_phys_wc_index(999), -1);

	g_pat = true;
	EXPECT_EQ(arch_phys_wc_add(0xe0000000UL, 0x1000000UL), 0);
	EXPECT_EQ(used(), 2U);
}

/* The memory map as (start, size, type) in MiB. */
using Map = std::vector<std::tuple<u64, u64, int>>;

void load_ram(const Map &m)
{
	e820_table->nr_entries = (u32)m.size();
	for (size_t i = 0; i < m.size(); i++)
		e820_table->entries[i] = { std::get<0>(m[i]) << 20, std::get<1>(m[i]) << 20,
					   (enum e820_type)std::get<2>(m[i]) };
}

Map dump_map()
{
	Map m;
	for (u32 i = 0; i < e820_table->nr_entries; i++)
		m.push_back({ e820_table->entries[i].addr >> 20, e820_table->entries[i].size >> 20,
			      (int)e820_table->entries[i].type });
	return m;
}

constexpr int RAM = E820_TYPE_RAM, RES = E820_TYPE_RESERVED;

/* RAM that no write-back register covers (above the firmware's 2 GiB, or
 * in an uncachable hole) leaves the memory map with a warning; nothing
 * changes where the registers cannot be understood. */
TEST_F(Mtrr, TrimmingUncachedRam)
{
	const struct {
		const char *what;
		u64 deftype;
		bool blank;
		/* A second register: base and size in pages, type. */
		unsigned long base, size;
		unsigned int type;
		Map ram, want;
		const char *line;
	} cases[] = {
		{ "covered", DEFTYPE_ON, false, 0, 0, 0, { { 0, 2048, RAM } }, { { 0, 2048, RAM } }, nullptr },
		{ "RAM above the registers", DEFTYPE_ON, false, 0, 0, 0,
		  { { 0, 3072, RAM } }, { { 0, 2048, RAM }, { 2048, 1024, RES } },
		  "WARNING: BIOS bug: CPU MTRRs don't cover all of memory, losing 1024MB of RAM." },
		{ "an uncachable hole", DEFTYPE_ON, false, 0x40000, 0x10000, MTRR_TYPE_UNCACHABLE,
		  { { 0, 2048, RAM } }, { { 0, 1024, RAM }, { 1024, 256, RES }, { 1280, 768, RAM } },
		  "WARNING: BIOS bug: CPU MTRRs don't cover all of memory, losing 256MB of RAM." },
		{ "a write-protect register", DEFTYPE_ON, false, 0x40000, 0x10000, MTRR_TYPE_WRPROT,
		  { { 0, 3072, RAM } }, { { 0, 3072, RAM } }, nullptr },
		{ "write-back default", DEFTYPE_ON | MTRR_TYPE_WRBACK, false, 0, 0, 0,
		  { { 0, 3072, RAM } }, { { 0, 3072, RAM } }, nullptr },
		{ "blank registers", DEFTYPE_ON, true, 0, 0, 0, { { 0, 3072, RAM } }, { { 0, 3072, RAM } },
		  "CPU MTRRs all blank - virtualized system." },
	};

	for (auto &c : cases) {
		boot(CAP, c.deftype);
		if (c.blank)
			fake_cpu_set_msr(MTRRphysMask_MSR(0), 0);
		if (c.size) {
			fake_cpu_set_msr(MTRRphysBase_MSR(1), (u64)c.base << 12 | c.type);
			fake_cpu_set_msr(MTRRphysMask_MSR(1), mask_of(c.size));
		}
		load_ram(c.ram);
		const unsigned int warnings = tarel_host_warn_count;
		const u64 end = std::get<0>(c.ram.back()) + std::get<1>(c.ram.back());

		EXPECT_EQ(mtrr_trim_uncached_memory((unsigned long)(end << (20 - 12))), c.want != c.ram)
			<< c.what;
		EXPECT_EQ(dump_map(), c.want) << c.what;
		if (c.line)
			EXPECT_TRUE(log.has(c.line)) << c.what << "\n" << log.all();
		/* Losing RAM the clean-up did not cause is a firmware bug worth
		 * a back-trace. */
		EXPECT_EQ(tarel_host_warn_count - warnings, c.want != c.ram ? 1U : 0U) << c.what;
		if (c.want != c.ram)
			EXPECT_TRUE(log.has("update e820 for mtrr")) << c.what;
	}
}

/* The clean-up, asked for on the command line, rewrites a layout of
 * write-back with uncachable holes; it leaves alone what it cannot
 * understand and what it is not asked for. */
class MtrrCleanup : public Mtrr {
protected:
	void option(const char *text)
	{
		char buf[64];

		snprintf(buf, sizeof(buf), "%s", text);
		parse_early_options(buf);
	}

	void TearDown() override
	{
		option("disable_mtrr_cleanup mtrr_gran_size=0 mtrr_chunk_size=256M");
	}

	/* Write-back below 4 GiB with an uncachable hole from 3.5 GiB. */
	void boot_hole(u64 cap = CAP)
	{
		boot_with(cap, DEFTYPE_ON,
			  { { 0, 0x100000, MTRR_TYPE_WRBACK }, { 0xe0000, 0x20000, MTRR_TYPE_UNCACHABLE } });
	}

	/* The type of one page, and whether lookups over [from, to) pages
	 * all give it. */
	u8 type_over(u64 from, u64 to)
	{
		u8 uniform;
		return mtrr_type_lookup(from << 12, (to << 12) - 1, &uniform);
	}
};

TEST_F(MtrrCleanup, FindsALossFreeLayout)
{
	option("enable_mtrr_cleanup");
	boot_hole();
	EXPECT_EQ(changed_by_mtrr_cleanup, 1);
	EXPECT_TRUE(log.has("total RAM covered: 3584M")) << log.all();
	EXPECT_TRUE(log.has("Found optimal setting for mtrr clean up"));
	/* The layout covers exactly the same RAM, on the processor too. */
	EXPECT_EQ(type_over(0x100, 0xe0000), MTRR_TYPE_WRBACK);
	EXPECT_EQ(type_over(0xe0000, 0x100000), MTRR_TYPE_UNCACHABLE);
	EXPECT_EQ(type_over(0x100000, 0x100100), MTRR_TYPE_UNCACHABLE);
	for (unsigned int i = 0; i < NR_VAR; i++) {
		EXPECT_EQ((u32)var_base(i), mtrr_state.var_ranges[i].base_lo) << i;
		EXPECT_EQ((u32)var_mask(i), mtrr_state.var_ranges[i].mask_lo) << i;
	}
	/* One register is kept spare. */
	EXPECT_LE(used(), NR_VAR - 1);
}

TEST_F(MtrrCleanup, GivenGranularityAndChunk)
{
	/* 64 KiB granularity and chunks: no rounding, so 3.5 GiB of
	 * write-back is 2 GiB + 1 GiB + 512 MiB. */
	option("enable_mtrr_cleanup mtrr_gran_size=64K mtrr_chunk_size=64K");
	boot_hole();
	EXPECT_EQ(changed_by_mtrr_cleanup, 1);
	EXPECT_EQ(var_base(0), 0ULL | MTRR_TYPE_WRBACK);
	EXPECT_EQ(var_mask(0), mask_of(0x80000));
	EXPECT_EQ(var_base(1), 0x80000000ULL | MTRR_TYPE_WRBACK);
	EXPECT_EQ(var_mask(1), mask_of(0x40000));
	EXPECT_EQ(var_base(2), 0xc0000000ULL | MTRR_TYPE_WRBACK);
	EXPECT_EQ(var_mask(2), mask_of(0x20000));
	EXPECT_EQ(used(), 3U);
}

TEST_F(MtrrCleanup, LeavesOtherLayoutsAlone)
{
	const struct {
		const char *what;
		const char *options;
		std::initializer_list<fw_reg> regs;
	} cases[] = {
		{ "not asked", "", { { 0, 0x100000, MTRR_TYPE_WRBACK }, { 0xe0000, 0x20000, MTRR_TYPE_UNCACHABLE } } },
		{ "no uncachable register", "enable_mtrr_cleanup", { { 0, 0x80000, MTRR_TYPE_WRBACK } } },
		{ "a write-protect register", "enable_mtrr_cleanup",
		  { { 0, 0x100000, MTRR_TYPE_WRBACK },
		    { 0xe0000, 0x20000, MTRR_TYPE_UNCACHABLE },
		    { 0xd0000, 0x100, MTRR_TYPE_WRPROT } } },
	};

	for (auto &c : cases) {
		option("disable_mtrr_cleanup");
		if (*c.options)
			option(c.options);
		const u64 base1 = c.regs.size() > 1 ? c.regs.begin()[1].base << 12 | c.regs.begin()[1].type : 0;
		boot_with(CAP, DEFTYPE_ON, c.regs);
		EXPECT_EQ(changed_by_mtrr_cleanup, 0) << c.what;
		EXPECT_EQ(var_base(1), base1) << c.what;
	}
}

} // namespace
