// The bare-hardware call-site patcher: native templates where they fit
// (padding is the caller's), direct calls and jumps to the current target,
// NOPs for the empty target, UD2 for a missing one, and sites left alone
// when nothing fits.  Also the lazy-mode answer inside interrupts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Kernel headers last: they define macros (current) that clash with
// the C++ library.
#include <asm/paravirt.h>
#include <asm/preempt.h>
#include <asm/tlbflush.h>
#include <tarel/preempt.h>

extern "C" {
// Entry-code targets of the tables; the patcher only takes their
// addresses.
void native_iret(void) {}
void native_usergs_sysret64(void) {}
void native_load_gs_index(unsigned int) {}
struct tlb_state cpu_tlbstate;
extern unsigned int tarel_host_warn_count;
}

namespace {

constexpr unsigned long kSite = 0x10000000;
constexpr u8 kFill = 0xcc; // the site's unpatched bytes

struct Patched {
	unsigned used;
	std::vector<u8> bytes; // the first `used` bytes
};

Patched patch(u8 type, unsigned len, unsigned long addr = kSite)
{
	std::vector<u8> buf(len, kFill);
	unsigned used = pv_init_ops.patch(type, CLBR_ANY, buf.data(), addr, len);
	EXPECT_LE(used, len);
	for (unsigned i = used; i < len; i++)
		EXPECT_EQ(buf[i], kFill) << "byte " << i << " beyond the patch was changed";
	buf.resize(used);
	return { used, buf };
}

std::vector<u8> branch(u8 opcode, const void *target, unsigned long addr)
{
	u32 rel = (u32)((unsigned long)target - (addr + 5));
	return { opcode, (u8)rel, (u8)(rel >> 8), (u8)(rel >> 16), (u8)(rel >> 24) };
}

struct TemplateCase {
	const char *what;
	u8 type;
	unsigned len;
	std::vector<u8> want;
};

TEST(ParavirtPatch, NativeTemplatesAndTrivialTargets)
{
	const TemplateCase cases[] = {
		{ "irq_disable: CLI", 39, 7, { 0xfa } },
		{ "irq_enable: STI", 40, 7, { 0xfb } },
		{ "save_fl: PUSHF; POP %rax", 37, 7, { 0x9c, 0x58 } },
		{ "restore_fl: PUSH %rdi; POPF", 38, 7, { 0x57, 0x9d } },
		{ "read_cr2", 43, 7, { 0x0f, 0x20, 0xd0 } },
		{ "read_cr3", 45, 7, { 0x0f, 0x20, 0xd8 } },
		{ "write_cr3", 46, 7, { 0x0f, 0x22, 0xdf } },
		{ "wbinvd", 24, 7, { 0x0f, 0x09 } },
		{ "swapgs in its own 3-byte site", 34, 3, { 0x0f, 0x01, 0xf8 } },
		{ "usergs_sysret64: SWAPGS; SYSRETQ", 32, 6,
		  { 0x0f, 0x01, 0xf8, 0x48, 0x0f, 0x07 } },
		{ "queued_spin_unlock while native: the byte store", 85, 7, { 0xc6, 0x07, 0x00 } },
		{ "vcpu_is_preempted while native: 0", 88, 7, { 0x31, 0xc0 } },
		{ "pte_val: the identity move", 70, 7, { 0x48, 0x89, 0xf8 } },
		{ "make_pud: the identity move", 78, 7, { 0x48, 0x89, 0xf8 } },
		{ "activate_mm is a no-op: all padding", 47, 7, {} },
		{ "lazy_mode.flush is a no-op", 82, 7, {} },
		{ "no scheduler-clock target yet: UD2", 1, 7, { 0x0f, 0x0b } },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		Patched p = patch(c.type, c.len);
		EXPECT_EQ(p.used, c.want.size());
		EXPECT_EQ(p.bytes, c.want);
	}
}

TEST(ParavirtPatch, BranchesToTheCurrentTarget)
{
	// iret and usergs_sysret64 leave the kernel: jumps; the rest: calls.
	Patched iret = patch(33, 6);
	EXPECT_EQ(iret.bytes, branch(0xe9, (void *)native_iret, kSite));

	Patched dr = patch(3, 7, kSite + 0x123);
	EXPECT_EQ(dr.bytes, branch(0xe8, (void *)pv_cpu_ops.get_debugreg, kSite + 0x123));

	// A target below the site: a negative displacement.
	unsigned long high = (unsigned long)pv_cpu_ops.get_debugreg + 0x1000;
	EXPECT_EQ(patch(3, 7, high).bytes, branch(0xe8, (void *)pv_cpu_ops.get_debugreg, high));
}

TEST(ParavirtPatch, SitesThatCannotTakeThePatchStayUnchanged)
{
	// A template longer than the site: no message, nothing written.
	unsigned warns = tarel_host_warn_count;
	Patched sysret = patch(32, 5);
	EXPECT_EQ(sysret.used, 5u);
	EXPECT_EQ(sysret.bytes, std::vector<u8>(5, kFill));
	EXPECT_EQ(tarel_host_warn_count, warns);

	// Too short for a direct call: warned once, indirect call kept.
	Patched call = patch(3, 4);
	EXPECT_EQ(call.used, 4u);
	EXPECT_EQ(call.bytes, std::vector<u8>(4, kFill));
	EXPECT_EQ(tarel_host_warn_count, warns + 1);
	patch(4, 4);
	EXPECT_EQ(tarel_host_warn_count, warns + 1) << "the CALL warning is once only";

	// The same for a jump, with its own once.
	Patched jmp = patch(33, 4);
	EXPECT_EQ(jmp.used, 4u);
	EXPECT_EQ(tarel_host_warn_count, warns + 2);

	// Types beyond the tables are left alone.
	EXPECT_EQ(patch(89, 7).used, 7u);
}

void fake_unlock(struct qspinlock *) {}
bool fake_preempted(long) { return true; }

TEST(ParavirtPatch, ReplacedLockSlotsBecomeCalls)
{
	struct pv_lock_ops saved = pv_lock_ops;

	EXPECT_TRUE(pv_is_native_spin_unlock());
	pv_lock_ops.queued_spin_unlock.func = (void *)fake_unlock;
	EXPECT_FALSE(pv_is_native_spin_unlock());
	EXPECT_EQ(patch(85, 7).bytes, branch(0xe8, (void *)fake_unlock, kSite));

	EXPECT_TRUE(pv_is_native_vcpu_is_preempted());
	pv_lock_ops.vcpu_is_preempted.func = (void *)fake_preempted;
	EXPECT_FALSE(pv_is_native_vcpu_is_preempted());
	EXPECT_EQ(patch(88, 7).bytes, branch(0xe8, (void *)fake_preempted, kSite));

	pv_lock_ops = saved;
}

TEST(ParavirtPatch, IdentityTargetsAnywhere)
{
	void *saved = pv_mmu_ops.pte_val.func;

	pv_mmu_ops.pte_val.func = (void *)_paravirt_ident_32;
	EXPECT_EQ(patch(70, 7).bytes, (std::vector<u8>{ 0x89, 0xf8 }));
	pv_mmu_ops.pte_val.func = saved;

	// With no room for even the move, the site keeps its bytes.
	EXPECT_EQ(patch(70, 2).used, 2u);
}

TEST(ParavirtLazy, NoneInsideInterruptsWhateverTheTaskDoes)
{
	EXPECT_EQ(paravirt_get_lazy_mode(), PARAVIRT_LAZY_NONE);
	paravirt_enter_lazy_mmu();
	EXPECT_EQ(paravirt_get_lazy_mode(), PARAVIRT_LAZY_MMU);

	for (unsigned long ctx : { HARDIRQ_OFFSET, SOFTIRQ_OFFSET, NMI_OFFSET }) {
		preempt_count_add(ctx);
		EXPECT_EQ(paravirt_get_lazy_mode(), PARAVIRT_LAZY_NONE) << std::hex << ctx;
		preempt_count_sub(ctx);
	}

	paravirt_leave_lazy_mmu();
	EXPECT_EQ(paravirt_get_lazy_mode(), PARAVIRT_LAZY_NONE);
}

TEST(ParavirtLazyDeathTest, WrongTransitionsStop)
{
	EXPECT_DEATH(paravirt_leave_lazy_mmu(), "BUG");
	EXPECT_DEATH(
		{
			paravirt_enter_lazy_mmu();
			paravirt_enter_lazy_mmu();
		},
		"BUG");
}

} // namespace
