// The user-access primitives on the test process's own memory: the four
// block copies faulting at every distance on either side, the zeroing and
// limit rules of the checked copies, the single accesses through their
// register contract, batched accesses, the string routines, the checksum
// copies, the copy for interrupt context and the persistent-memory copies.
// Faults come from a protected page and resume at the kernel's fix-ups
// (support/user_fault.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/user_fault.h"

#include <asm/checksum.h>
#include <asm/processor.h>
#include <asm/tlbflush.h>
#include <tarel/personality.h>
#include <tarel/sched.h>
#include <tarel/uaccess.h>

namespace {

unsigned char pattern(size_t i)
{
	return (unsigned char)(i * 7 + 1);
}

// The current task's address limit for the rest of a scope.
class LimitScope {
public:
	explicit LimitScope(unsigned long limit) : old_(current->thread.addr_limit)
	{
		current->thread.addr_limit = limit;
	}
	~LimitScope() { current->thread.addr_limit = old_; }

private:
	unsigned long old_;
};

class UserAccess : public ::testing::Test {
protected:
	unsigned char *boundary() { return pages_.boundary(); }

	HostFaultFixups fixups_;
	GuardedPages pages_;
};

// ---- Block copies ----

unsigned int nocache_copy(void *to, const void *from, unsigned int len)
{
	return (unsigned int)__copy_user_nocache(to, from, len, 0);
}

struct Routine {
	const char *name;
	const char *short_name;
	unsigned int (*fn)(void *, const void *, unsigned int);
};

const Routine kRoutines[] = {
	{ "unrolled", "Unrolled", copy_user_generic_unrolled },
	{ "string", "String", copy_user_generic_string },
	{ "enhanced fast string", "EnhancedFastString", copy_user_enhanced_fast_string },
	{ "non-temporal", "NonTemporal", nocache_copy },
};

class BlockCopy : public UserAccess, public ::testing::WithParamInterface<Routine> {};

// Every length up to 300 meets the page at every distance, so a fault
// lands in the alignment bytes, a 64-byte block, the words and the tail
// (the kernel side's alignment varies with the case).  The count left is
// exact and everything before the page was copied.
TEST_P(BlockCopy, ReportsExactlyTheBytesNotCopied)
{
	static unsigned char kernel_buf[300 + 8], source[300 + 8];
	const Routine &r = GetParam();

	for (size_t i = 0; i < sizeof(source); i++)
		source[i] = pattern(i);
	pages_.protect(PROT_NONE);
	for (unsigned int len = 0; len <= 300; len++) {
		for (unsigned int reach = 0; reach <= len; reach++) {
			unsigned int align = (len + 3 * reach) % 8;
			unsigned char *user = boundary() - reach;

			// The source runs into the page.
			memcpy(user, source, reach);
			memset(kernel_buf, 0xee, sizeof(kernel_buf));
			ASSERT_EQ(r.fn(kernel_buf + align, user, len), len - reach)
				<< r.name << " from user, len " << len << " reach " << reach;
			ASSERT_EQ(memcmp(kernel_buf + align, source, reach), 0)
				<< r.name << " from user, len " << len << " reach " << reach;

			// The destination runs into the page.
			memset(user, 0xee, reach);
			ASSERT_EQ(r.fn(user, source + align, len), len - reach)
				<< r.name << " to user, len " << len << " reach " << reach;
			ASSERT_EQ(memcmp(user, source + align, reach), 0)
				<< r.name << " to user, len " << len << " reach " << reach;
		}
	}
}

INSTANTIATE_TEST_SUITE_P(EveryRoutine, BlockCopy, ::testing::ValuesIn(kRoutines),
			 [](const ::testing::TestParamInfo<Routine> &info) {
				 return std::string(info.param.short_name);
			 });

TEST_F(UserAccess, CopyFromUserZeroesWhatItDidNotRead)
{
	unsigned char dst[100];
	unsigned char *src = boundary() - 60;

	pages_.protect(PROT_NONE);
	for (size_t i = 0; i < 60; i++)
		src[i] = pattern(i);
	memset(dst, 0xee, sizeof(dst));
	EXPECT_EQ(_copy_from_user(dst, src, 100), 40u);
	for (size_t i = 0; i < 100; i++)
		ASSERT_EQ(dst[i], i < 60 ? pattern(i) : 0) << "byte " << i;

	// Past the limit nothing is touched (the page would fault) and the
	// whole buffer is zeroed.
	{
		LimitScope limit((unsigned long)boundary() + 50);

		HostFaultFixups::reset();
		memset(dst, 0xee, sizeof(dst));
		EXPECT_EQ(_copy_from_user(dst, boundary(), 100), 100u);
		for (size_t i = 0; i < 100; i++)
			ASSERT_EQ(dst[i], 0) << "byte " << i;
		EXPECT_EQ(_copy_to_user(boundary(), dst, 100), 100u);
		EXPECT_EQ(clear_user(boundary(), 100), 100u);
		EXPECT_EQ(HostFaultFixups::count(), 0);
	}

	// A range that wraps.
	EXPECT_EQ(_copy_from_user(dst, (const void *)~0UL, 2), 2u);
	EXPECT_EQ(_copy_to_user(boundary() - 60, dst, 60), 0u);
}

// Whole quadwords, then bytes: a quadword that meets the page clears
// nothing, and it and everything after it count as not cleared.
TEST_F(UserAccess, ClearUserStopsAtThePage)
{
	pages_.protect(PROT_NONE);
	for (unsigned int len = 0; len <= 40; len++) {
		for (unsigned int reach = 0; reach <= len; reach++) {
			unsigned char *to = boundary() - reach;
			unsigned int words = len / 8, cleared;

			cleared = reach < words * 8 ? reach / 8 * 8 : reach;
			memset(to, 0xee, reach);
			ASSERT_EQ(clear_user(to, len), len - cleared) << len << "/" << reach;
			for (unsigned int i = 0; i < reach; i++)
				ASSERT_EQ(to[i], i < cleared ? 0 : 0xee) << len << "/" << reach;
		}
	}
}

// ---- Single accesses through their register contract ----

// Every general register but the stack pointer, in this order.
struct RegFile {
	unsigned long ax, bx, cx, dx, si, di, bp, r8, r9, r10, r11, r12, r13, r14, r15;
};

} // namespace

// Loads every register from *regs, calls fn, stores every register back.
extern "C" void regs_call(RegFile *regs, void (*fn)(void));
__asm__(".text\n"
	".globl regs_call\n"
	"regs_call:\n"
	"	pushq %rbp\n	pushq %rbx\n	pushq %r12\n	pushq %r13\n"
	"	pushq %r14\n	pushq %r15\n"
	"	pushq %rdi\n"
	"	pushq %rsi\n"
	"	movq 0*8(%rdi), %rax\n	movq 1*8(%rdi), %rbx\n	movq 2*8(%rdi), %rcx\n"
	"	movq 3*8(%rdi), %rdx\n	movq 4*8(%rdi), %rsi\n	movq 6*8(%rdi), %rbp\n"
	"	movq 7*8(%rdi), %r8\n	movq 8*8(%rdi), %r9\n	movq 9*8(%rdi), %r10\n"
	"	movq 10*8(%rdi), %r11\n	movq 11*8(%rdi), %r12\n	movq 12*8(%rdi), %r13\n"
	"	movq 13*8(%rdi), %r14\n	movq 14*8(%rdi), %r15\n	movq 5*8(%rdi), %rdi\n"
	"	call *(%rsp)\n"
	"	pushq %rdi\n"
	"	movq 16(%rsp), %rdi\n"
	"	movq %rax, 0*8(%rdi)\n	movq %rbx, 1*8(%rdi)\n	movq %rcx, 2*8(%rdi)\n"
	"	movq %rdx, 3*8(%rdi)\n	movq %rsi, 4*8(%rdi)\n	movq %rbp, 6*8(%rdi)\n"
	"	movq %r8, 7*8(%rdi)\n	movq %r9, 8*8(%rdi)\n	movq %r10, 9*8(%rdi)\n"
	"	movq %r11, 10*8(%rdi)\n	movq %r12, 11*8(%rdi)\n	movq %r13, 12*8(%rdi)\n"
	"	movq %r14, 13*8(%rdi)\n	movq %r15, 14*8(%rdi)\n"
	"	popq %rax\n	movq %rax, 5*8(%rdi)\n"
	"	addq $16, %rsp\n"
	"	popq %r15\n	popq %r14\n	popq %r13\n	popq %r12\n	popq %rbx\n	popq %rbp\n"
	"	ret\n");

extern "C" {
void __get_user_1(void);
void __get_user_2(void);
void __get_user_4(void);
void __get_user_8(void);
void __put_user_1(void);
void __put_user_2(void);
void __put_user_4(void);
void __put_user_8(void);
}

namespace {

RegFile seeded_regs()
{
	RegFile r;
	unsigned long *w = (unsigned long *)&r;

	for (size_t i = 0; i < sizeof(r) / sizeof(*w); i++)
		w[i] = 0x1111111111111111UL * (i + 1);
	return r;
}

// Registers other than those named differ between a and b.
std::string changed_regs(const RegFile &a, const RegFile &b, std::initializer_list<int> allowed)
{
	static const char *const names[] = { "ax", "bx", "cx", "dx", "si", "di", "bp", "r8",
					     "r9", "r10", "r11", "r12", "r13", "r14", "r15" };
	const unsigned long *x = (const unsigned long *)&a, *y = (const unsigned long *)&b;
	std::string out;

	for (int i = 0; i < 15; i++) {
		bool ok = false;

		for (int j : allowed)
			ok |= j == i;
		if (!ok && x[i] != y[i])
			out += std::string(names[i]) + " ";
	}
	return out;
}

constexpr int kAx = 0, kBx = 1, kCx = 2, kDx = 3;

TEST_F(UserAccess, GetUserRoutinesKeepTheirRegisterContract)
{
	struct Case {
		const char *what;
		void (*fn)(void);
		long offset; // from the boundary, which is also the limit unless moved
		bool limit_at_boundary;
		long ax;
		unsigned long dx;
	};
	// The bytes before the boundary: 0x01 0x02 ... 0x08 (little-endian).
	static const Case cases[] = {
		{ "8 bytes ending at the page", __get_user_8, -8, false, 0, 0x0807060504030201UL },
		{ "4 bytes zero-extended", __get_user_4, -4, false, 0, 0x08070605UL },
		{ "2 bytes zero-extended", __get_user_2, -2, false, 0, 0x0807UL },
		{ "1 byte zero-extended", __get_user_1, -1, false, 0, 0x08UL },
		{ "8 bytes 4 below the limit", __get_user_8, -4, true, -EFAULT, 0 },
		{ "2 bytes 1 below the limit", __get_user_2, -1, true, -EFAULT, 0 },
		{ "1 byte at limit - 1", __get_user_1, -1, true, 0, 0x08UL },
		{ "1 byte at the limit", __get_user_1, 0, true, -EFAULT, 0 },
		{ "8 bytes into the page", __get_user_8, -4, false, -EFAULT, 0 },
		{ "4 bytes in the page", __get_user_4, 0, false, -EFAULT, 0 },
	};
	pages_.protect(PROT_NONE);
	for (int i = 0; i < 8; i++)
		boundary()[i - 8] = (unsigned char)(i + 1);
	for (const Case &c : cases) {
		LimitScope limit(c.limit_at_boundary ? (unsigned long)boundary()
						     : current->thread.addr_limit);
		RegFile in = seeded_regs(), out;

		in.ax = (unsigned long)(boundary() + c.offset);
		out = in;
		regs_call(&out, c.fn);
		EXPECT_EQ((long)out.ax, c.ax) << c.what;
		EXPECT_EQ(out.dx, c.dx) << c.what;
		EXPECT_EQ(changed_regs(in, out, { kAx, kDx }), "") << c.what;
	}
	// A wrapping address.
	RegFile in = seeded_regs(), out;
	in.ax = ~0UL - 2;
	out = in;
	regs_call(&out, __get_user_8);
	EXPECT_EQ((long)out.ax, -EFAULT);
	EXPECT_EQ(out.dx, 0u);
}

TEST_F(UserAccess, PutUserRoutinesKeepTheirRegisterContract)
{
	struct Case {
		const char *what;
		void (*fn)(void);
		unsigned int size;
		long offset;
		bool limit_at_boundary;
		long ax;
	};
	static const Case cases[] = {
		{ "8 bytes ending at the page", __put_user_8, 8, -8, false, 0 },
		{ "4 bytes", __put_user_4, 4, -4, false, 0 },
		{ "2 bytes", __put_user_2, 2, -2, false, 0 },
		{ "1 byte", __put_user_1, 1, -1, false, 0 },
		{ "8 bytes 7 below the limit", __put_user_8, 8, -7, true, -EFAULT },
		{ "1 byte at limit - 1", __put_user_1, 1, -1, true, 0 },
		{ "1 byte at the limit", __put_user_1, 1, 0, true, -EFAULT },
		{ "4 bytes into the page", __put_user_4, 4, -2, false, -EFAULT },
	};
	pages_.protect(PROT_NONE);
	for (const Case &c : cases) {
		LimitScope limit(c.limit_at_boundary ? (unsigned long)boundary()
						     : current->thread.addr_limit);
		unsigned char *at = boundary() + c.offset;
		RegFile in = seeded_regs(), out;

		memset(boundary() - 16, 0xee, 16);
		in.ax = 0x8877665544332211UL;
		in.cx = (unsigned long)at;
		out = in;
		regs_call(&out, c.fn);
		EXPECT_EQ((int)out.ax, c.ax) << c.what;
		EXPECT_EQ(changed_regs(in, out, { kAx, kBx }), "") << c.what;
		for (long i = -16; i < 0; i++) {
			unsigned char *p = boundary() + i;
			bool written = c.ax == 0 && p >= at && p < at + c.size;

			EXPECT_EQ(*p, written ? (unsigned char)(0x11 * (p - at + 1)) : 0xee)
				<< c.what << " byte " << i;
		}
	}
}

// The C++ side: the value converted to and from the pointed type, 0 on a
// failed load.
TEST_F(UserAccess, GetAndPutUserConvertThroughThePointedType)
{
	struct Rec {
		u8 b;
		int i;
		u64 q;
		void *p;
	};
	Rec *rec = (Rec *)(boundary() - sizeof(Rec));
	int x = 7;
	long wide = 0;
	u8 narrow = 0;
	void *ptr = nullptr;

	pages_.protect(PROT_NONE);
	EXPECT_EQ(put_user(0x1ff, &rec->b), 0); // stored as u8
	EXPECT_EQ(put_user(-5, &rec->i), 0);
	EXPECT_EQ(put_user(0x123456789aUL, &rec->q), 0);
	EXPECT_EQ(put_user(&x, &rec->p), 0);
	EXPECT_EQ(get_user(wide, &rec->b), 0);
	EXPECT_EQ(wide, 0xff);
	EXPECT_EQ(get_user(wide, &rec->i), 0);
	EXPECT_EQ(wide, -5);
	EXPECT_EQ(get_user(narrow, &rec->q), 0);
	EXPECT_EQ(narrow, 0x9a);
	EXPECT_EQ(get_user(ptr, &rec->p), 0);
	EXPECT_EQ(ptr, &x);

	// Faulting: -EFAULT, the value 0.
	u64 *bad = (u64 *)boundary();
	wide = 99;
	EXPECT_EQ(get_user(wide, bad), -EFAULT);
	EXPECT_EQ(wide, 0);
	EXPECT_EQ(put_user(1, bad), -EFAULT);
	wide = 99;
	EXPECT_EQ(__get_user(wide, bad), -EFAULT);
	EXPECT_EQ(wide, 0);
	EXPECT_EQ(__put_user(1, bad), -EFAULT);
}

// A batch goes on after a fault; its end reports it through the thread.
TEST_F(UserAccess, BatchedAccessesReportAFaultAtTheEnd)
{
	u32 *ok = (u32 *)(boundary() - 4);
	u32 *bad = (u32 *)boundary();
	u32 a = 1, b = 2, c = 3;
	int err = 0;

	pages_.protect(PROT_NONE);
	*ok = 0x55;
	get_user_try {
		get_user_ex(a, ok);
		get_user_ex(b, bad);
		get_user_ex(c, ok);
	} get_user_catch(err);
	EXPECT_EQ(err, -EFAULT);
	EXPECT_EQ(a, 0x55u);
	EXPECT_EQ(b, 0u);
	EXPECT_EQ(c, 0x55u);
	EXPECT_EQ((unsigned int)current->thread.uaccess_err, 1u);

	err = 0;
	put_user_try {
		put_user_ex(0x66u, ok);
	} put_user_catch(err);
	EXPECT_EQ(err, 0);
	EXPECT_EQ(*ok, 0x66u);
	EXPECT_EQ((unsigned int)current->thread.uaccess_err, 0u);

	put_user_try {
		put_user_ex(0x77u, bad);
		put_user_ex(0x78u, ok);
	} put_user_catch(err);
	EXPECT_EQ(err, -EFAULT);
	EXPECT_EQ(*ok, 0x78u);
}

// ---- Strings ----

// A user string placed to end `gap` bytes before the page (negative: runs
// into it), text copied without its terminator unless it holds one.
unsigned char *place(GuardedPages &pages, const char *text, size_t len, long gap)
{
	unsigned char *at = pages.boundary() - gap - len;

	memcpy(at, text, len);
	return at;
}

TEST_F(UserAccess, StrncpyFromUser)
{
	struct Case {
		const char *what;
		const char *text;
		size_t len;     // bytes placed (the terminator counted when present)
		long gap;       // bytes between them and the page
		long count;
		bool limit_at_boundary;
		long want;
	};
	static const Case cases[] = {
		{ "count 0", "abc", 4, 64, 0, false, 0 },
		{ "count below the length: unterminated", "hello world", 12, 64, 5, false, 5 },
		{ "two characters", "ab", 3, 64, 100, false, 2 },
		{ "a word-multiple length", "abcdefgh", 9, 64, 100, false, 8 },
		{ "exactly count with the terminator", "abcdefg", 8, 64, 8, false, 7 },
		{ "runs into the page", "abcdefghijklm", 13, 0, 100, false, -EFAULT },
		{ "terminator just before the page", "abcdefghij", 11, 0, 100, false, 10 },
		{ "terminator before the page, odd start", "abc", 4, 0, 100, false, 3 },
		{ "unterminated up to the limit", "abcdefghijklm", 13, 0, 100, true, -EFAULT },
		{ "unterminated, count reached at the limit", "abcdefghijklm", 13, 0, 13, true, 13 },
	};
	pages_.protect(PROT_NONE);
	for (const Case &c : cases) {
		LimitScope limit(c.limit_at_boundary ? (unsigned long)boundary()
						     : current->thread.addr_limit);
		const char *src = (const char *)place(pages_, c.text, c.len, c.gap);
		char dst[128];

		memset(dst, 0x7f, sizeof(dst));
		ASSERT_EQ(strncpy_from_user(dst, src, c.count), c.want) << c.what;
		if (c.want > 0)
			EXPECT_EQ(memcmp(dst, c.text, c.want), 0) << c.what;
		if (c.want >= 0 && c.want < c.count)
			EXPECT_EQ(dst[c.want], 0) << c.what << ": terminated";
		if (c.want == c.count)
			EXPECT_EQ(dst[c.want], 0x7f) << c.what << ": nothing past count";
	}

	// The source at the limit.
	LimitScope limit((unsigned long)boundary() - 16);
	char dst[16];
	EXPECT_EQ(strncpy_from_user(dst, (const char *)boundary() - 16, 8), -EFAULT);
}

TEST_F(UserAccess, StrnlenUser)
{
	struct Case {
		const char *what;
		const char *text;
		size_t len;
		long gap;
		long count;
		long want;
	};
	static const Case cases[] = {
		{ "two characters", "ab", 3, 64, 100, 3 },
		{ "count 2: the first word is read whole", "ab", 3, 64, 2, 3 },
		{ "count 0", "ab", 3, 64, 0, 0 },
		{ "no terminator within count", "abcdefghijklmnopqrst", 20, 64, 10, 11 },
		{ "runs into the page", "abcdefghijklm", 13, 0, 100, 0 },
		{ "terminator just before the page", "abcdefghij", 11, 0, 100, 11 },
	};
	pages_.protect(PROT_NONE);
	for (const Case &c : cases) {
		const char *str = (const char *)place(pages_, c.text, c.len, c.gap);

		EXPECT_EQ(strnlen_user(str, c.count), c.want) << c.what;
	}

	// Three bytes into a word, zero bytes before the string do not end it.
	unsigned char *word = boundary() - 64;
	memset(word, 0, 8);
	memcpy(word + 3, "xyz", 4);
	EXPECT_EQ(strnlen_user((const char *)word + 3, 100), 4);

	LimitScope limit((unsigned long)word + 3);
	EXPECT_EQ(strnlen_user((const char *)word + 3, 100), 0);
}

// ---- Checksum copies ----

TEST_F(UserAccess, ChecksumCopiesMatchTheSumOfTheBytes)
{
	static unsigned char data[200];
	unsigned char dst[200];

	for (size_t i = 0; i < sizeof(data); i++)
		data[i] = pattern(i * 13);
	for (unsigned int start = 0; start < 8; start++) {
		for (int len : { 0, 1, 2, 7, 8, 63, 64, 65, 150 }) {
			unsigned char *user = boundary() - 160 + start;
			int err = 1;

			memcpy(user, data, len);
			__wsum sum = csum_partial_copy_from_user(user, dst, len, 0, &err);
			EXPECT_EQ(err, 0);
			EXPECT_EQ(csum_fold(sum), csum_fold(csum_partial(data, len, 0)))
				<< "from user, start " << start << " len " << len;
			EXPECT_EQ(memcmp(dst, data, len), 0);

			memset(user, 0, len);
			err = 1;
			sum = csum_partial_copy_to_user(data, user, len, 0, &err);
			EXPECT_EQ(err, 0);
			EXPECT_EQ(csum_fold(sum), csum_fold(csum_partial(data, len, 0)))
				<< "to user, start " << start << " len " << len;
			EXPECT_EQ(memcmp(user, data, len), 0);
		}
	}
}

TEST_F(UserAccess, ChecksumCopiesFault)
{
	unsigned char dst[100];
	unsigned char *src = boundary() - 50;
	int err = 0;

	pages_.protect(PROT_NONE);
	memset(src, 0x5a, 50);
	memset(dst, 0xee, sizeof(dst));
	(void)csum_partial_copy_from_user(src, dst, 100, 0, &err);
	EXPECT_EQ(err, -EFAULT);
	for (size_t i = 50; i < 100; i++)
		ASSERT_EQ(dst[i], 0) << "unread byte " << i;

	// Out of range: nothing written, 0.
	LimitScope limit((unsigned long)boundary());
	HostFaultFixups::reset();
	err = 0;
	EXPECT_EQ(csum_partial_copy_to_user(dst, boundary() - 50, 100, 0x1234, &err), 0u);
	EXPECT_EQ(err, -EFAULT);
	EXPECT_EQ(src[0], 0x5a);
	EXPECT_EQ(HostFaultFixups::count(), 0);
}

// ---- Interrupt context ----

TEST_F(UserAccess, CopyFromUserNmiLimits)
{
	struct Case {
		const char *what;
		bool addr32;
		unsigned int personality;
		unsigned long limit;
	};
	static const Case cases[] = {
		{ "64-bit task", false, 0, 0x7ffffffff000UL },
		{ "32-bit address space", true, 0, 0xffffe000UL },
		{ "32-bit with a 3 GiB limit", true, ADDR_LIMIT_3GB, 0xc0000000UL },
	};
	for (const Case &c : cases) {
		unsigned char buf[32];

		if (c.addr32)
			set_tsk_thread_flag(current, TIF_ADDR32);
		current->personality = c.personality;
		EXPECT_EQ(TASK_SIZE, c.limit) << c.what;
		// A range across the limit is refused without any access (the
		// address space of this process has nothing mapped there, so an
		// access would fault).
		HostFaultFixups::reset();
		EXPECT_EQ(copy_from_user_nmi(buf, (const void *)(c.limit - 16), 32), 32u) << c.what;
		EXPECT_EQ(HostFaultFixups::count(), 0) << c.what;
		clear_tsk_thread_flag(current, TIF_ADDR32);
		current->personality = 0;
	}

	// Within the limit it copies.
	unsigned char buf[16];
	memset(boundary() - 16, 0x42, 16);
	EXPECT_EQ(copy_from_user_nmi(buf, boundary() - 16, 16), 0u);
	EXPECT_EQ(buf[15], 0x42);

	// Another address space loaded than the current task's: nothing.
	struct mm_struct *saved = this_cpu_read(cpu_tlbstate.loaded_mm);
	this_cpu_write(cpu_tlbstate.loaded_mm, (struct mm_struct *)&buf);
	memset(buf, 0, sizeof(buf));
	EXPECT_EQ(copy_from_user_nmi(buf, boundary() - 16, 16), 16u);
	EXPECT_EQ(buf[0], 0);
	this_cpu_write(cpu_tlbstate.loaded_mm, saved);
}

// ---- Persistent memory ----

std::vector<std::pair<unsigned long, size_t>> cleaned;

} // namespace

// Recorded instead of written back.
extern "C" void clean_cache_range(void *addr, size_t size)
{
	cleaned.emplace_back((unsigned long)addr, size);
}

namespace {

// The lines cleaned, as offsets from base (64-byte lines).
std::vector<long> cleaned_lines(unsigned long base)
{
	std::vector<long> lines;

	for (auto [addr, size] : cleaned) {
		for (unsigned long l = addr & ~63UL; l < addr + size; l += 64)
			lines.push_back((long)(l - base));
	}
	return lines;
}

void user_flushcache(void *dst, const void *src, unsigned int size)
{
	EXPECT_EQ(__copy_user_flushcache(dst, src, size), 0);
}

void kernel_flushcache(void *dst, const void *src, unsigned int size)
{
	memcpy_flushcache(dst, src, size);
}

// What went through the cache is written back: the user copy's
// non-temporal stores cover aligned words and one aligned 4-byte store;
// the kernel copy also cleans its unaligned head and its last bytes.
TEST_F(UserAccess, FlushcacheCopiesCleanWhatTheCacheHeld)
{
	struct Case {
		const char *what;
		void (*copy)(void *, const void *, unsigned int);
		unsigned int offset; // of the destination in its 64-byte line
		unsigned int size;
		std::vector<long> lines;
	};
	const Case cases[] = {
		{ "user: 4 bytes, 4-aligned", user_flushcache, 4, 4, {} },
		{ "user: 4 bytes 2 into a line", user_flushcache, 2, 4, { 0 } },
		{ "user: 3 bytes", user_flushcache, 8, 3, { 0 } },
		{ "user: 8 bytes, aligned", user_flushcache, 8, 8, {} },
		{ "user: whole words", user_flushcache, 0, 128, {} },
		{ "user: aligned, 13 bytes: the last byte's line", user_flushcache, 0, 13, { 0 } },
		{ "user: aligned, a tail in the next line", user_flushcache, 0, 70, { 64 } },
		{ "user: unaligned head, whole words after the line", user_flushcache, 3, 61 + 64, { 0 } },
		{ "user: unaligned head and a tail", user_flushcache, 3, 100, { 0, 64 } },
		{ "kernel: aligned words", kernel_flushcache, 0, 64, {} },
		{ "kernel: aligned, a 4-byte store", kernel_flushcache, 0, 12, {} },
		{ "kernel: aligned, 3 bytes left", kernel_flushcache, 0, 11, { 0 } },
		{ "kernel: head up to the word boundary", kernel_flushcache, 5, 3, { 0 } },
		{ "kernel: head, then blocks", kernel_flushcache, 5, 3 + 96, { 0 } },
		{ "kernel: head and last bytes in the next line", kernel_flushcache, 61, 3 + 8 + 2, { 0, 64 } },
	};
	static unsigned char src[256];
	alignas(64) static unsigned char dst[320];

	boot_cpu_data.x86_clflush_size = 64;
	for (const Case &c : cases) {
		cleaned.clear();
		for (unsigned int i = 0; i < c.size; i++)
			src[i] = pattern(i + c.offset);
		c.copy(dst + c.offset, src, c.size);
		EXPECT_EQ(memcmp(dst + c.offset, src, c.size), 0) << c.what;
		EXPECT_EQ(cleaned_lines((unsigned long)dst), c.lines) << c.what;
	}
}

} // namespace
