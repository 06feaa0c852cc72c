// The system-call definition macros: which register each parameter comes
// from in the 64-bit, 32-bit and x32 entries, how a register word becomes
// the parameter's type, and the one function behind both names of a call
// without arguments.
#include <gtest/gtest.h>

#include <cstdint>

#include <tarel/compat.h>
#include <tarel/syscalls.h>

namespace {

// What the last body saw.
struct Seen {
	long l;
	int i;
	unsigned char *p;
	unsigned short h;
	unsigned long u;
	long last;
};
Seen seen;

} // namespace

SYSCALL_DEFINE6(wrapper_test_six, long, l, int, i, unsigned char *, p, unsigned short, h,
		unsigned long, u, long, last)
{
	seen = { l, i, p, h, u, last };
	return 66;
}

SYSCALL_DEFINE0(wrapper_test_none)
{
	return 7;
}

COMPAT_SYSCALL_DEFINE2(wrapper_test_compat, compat_uptr_t, uptr, compat_long_t, n)
{
	seen = {};
	seen.p = (unsigned char *)compat_ptr(uptr);
	seen.l = n;
	return 32;
}

namespace {

struct pt_regs frame_with(unsigned long di, unsigned long si, unsigned long dx, unsigned long r10,
			  unsigned long r8, unsigned long r9)
{
	struct pt_regs r = {};

	r.di = di;
	r.si = si;
	r.dx = dx;
	r.r10 = r10;
	r.r8 = r8;
	r.r9 = r9;
	// The 32-bit registers hold other values, so a wrong pick shows.
	r.bx = 0xbbbbbbbb00000001UL;
	r.cx = 0xcccccccc00000002UL;
	r.bp = 0xdddddddd00000006UL;
	return r;
}

TEST(SyscallWrapper, SixtyFourBitEntryReadsDiSiDxR10R8R9)
{
	struct pt_regs r = frame_with(0xfffffffffffffffeUL, 0x1234567800000005UL, 0xffff800000001000UL,
				      0x11112222UL, 0xabcdef0123456789UL, 0x8000000000000000UL);

	seen = {};
	EXPECT_EQ(__x64_sys_wrapper_test_six(&r), 66);
	EXPECT_EQ(seen.l, -2);
	EXPECT_EQ(seen.i, 5); // a 32-bit parameter: the low half
	EXPECT_EQ(seen.p, (unsigned char *)0xffff800000001000UL);
	EXPECT_EQ(seen.h, 0x2222);
	EXPECT_EQ(seen.u, 0xabcdef0123456789UL);
	EXPECT_EQ(seen.last, (long)0x8000000000000000UL);
}

TEST(SyscallWrapper, ThirtyTwoBitEntryReadsTheLowHalvesOfBxCxDxSiDiBp)
{
	struct pt_regs r = {};

	r.bx = 0xfffffffffffffffeUL; // -2 as 32 bits: zero-extended into a long
	r.cx = 0xffffffff80000000UL;
	r.dx = 0xffffffff80001000UL;
	r.si = 0x7777777700012345UL;
	r.di = 0x99999999fedcba98UL;
	r.bp = 0x00000001ffffffffUL;
	r.r10 = r.r8 = r.r9 = 0x5555555555555555UL;
	seen = {};
	EXPECT_EQ(__ia32_sys_wrapper_test_six(&r), 66);
	EXPECT_EQ(seen.l, 0xfffffffeL);
	EXPECT_EQ(seen.i, INT32_MIN);
	EXPECT_EQ(seen.p, (unsigned char *)0x80001000UL);
	EXPECT_EQ(seen.h, 0x2345);
	EXPECT_EQ(seen.u, 0xfedcba98UL);
	EXPECT_EQ(seen.last, 0xffffffffL);
}

TEST(SyscallWrapper, CallWithoutArgumentsHasOneFunctionUnderBothNames)
{
	struct pt_regs r = {};

	EXPECT_EQ((void *)__ia32_sys_wrapper_test_none, (void *)__x64_sys_wrapper_test_none);
	EXPECT_EQ(__x64_sys_wrapper_test_none(&r), 7);
}

TEST(SyscallWrapper, CompatEntriesReadTheirCallersRegisters)
{
	struct pt_regs r = frame_with(0x1111111180000000UL, 0x22222222fffffffdUL, 0, 0, 0, 0);

	r.bx = 0xaaaaaaaa00401000UL;
	r.cx = 0xbbbbbbbb00000010UL;
	EXPECT_EQ(__ia32_compat_sys_wrapper_test_compat(&r), 32);
	EXPECT_EQ(seen.p, (unsigned char *)0x00401000UL);
	EXPECT_EQ(seen.l, 16);
	EXPECT_EQ(__x32_compat_sys_wrapper_test_compat(&r), 32);
	EXPECT_EQ(seen.p, (unsigned char *)0x80000000UL);
	EXPECT_EQ(seen.l, -3); // compat_long_t is 32 bits, sign-extended
}

} // namespace
