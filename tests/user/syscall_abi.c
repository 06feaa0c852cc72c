/* The system-call ABI as a program sees it: which numbers reach a call and
 * which answer -ENOSYS through SYSCALL and int $0x80, how arguments are
 * taken (32-bit parameters from the low half of their register), and
 * which registers survive a call.
 *
 * Run with the argument "x32" when the kernel was booted with
 * "syscall.x32=1": the x32 numbers then reach their slots.
 *
 * Prints "user: syscall_abi: <case> ok|FAIL" per case and exits with the
 * number of failures. */
#include <stdio.h>
#include <string.h>

#define ENOSYS 38
#define EINVAL 22
#define SCHED_FIFO 1
#define X32_BIT 0x40000000UL

static int failures;

static void check(const char *what, int ok)
{
	printf("user: syscall_abi: %s %s\n", what, ok ? "ok" : "FAIL");
	if (!ok)
		failures++;
}

static long sys64(unsigned long nr, unsigned long a1)
{
	long ret;

	__asm__ __volatile__("syscall"
			     : "=a"(ret)
			     : "0"(nr), "D"(a1)
			     : "rcx", "r11", "memory");
	return ret;
}

static long sys32(unsigned long nr, unsigned long bx)
{
	long ret;

	__asm__ __volatile__("int $0x80" : "=a"(ret) : "0"(nr), "b"(bx) : "memory");
	return ret;
}

/* Every general register but the call's own: what it held after a call
 * (getpid through the given instruction) that started with known values. */
struct regs {
	unsigned long rbx, rdx, rsi, rdi, rbp, r8, r9, r10, r12, r13, r14, r15;
};

#define LOAD_AND_CALL(insn, nr)                                                  \
	__asm__ __volatile__("push %%rbp\n\t"                                    \
			     "push %%rbx\n\t"                                    \
			     "push %%rax\n\t"                                    \
			     "mov 0*8(%%rax), %%rbx\n\t"                         \
			     "mov 1*8(%%rax), %%rdx\n\t"                         \
			     "mov 2*8(%%rax), %%rsi\n\t"                         \
			     "mov 3*8(%%rax), %%rdi\n\t"                         \
			     "mov 4*8(%%rax), %%rbp\n\t"                         \
			     "mov 5*8(%%rax), %%r8\n\t"                          \
			     "mov 6*8(%%rax), %%r9\n\t"                          \
			     "mov 7*8(%%rax), %%r10\n\t"                         \
			     "mov 8*8(%%rax), %%r12\n\t"                         \
			     "mov 9*8(%%rax), %%r13\n\t"                         \
			     "mov 10*8(%%rax), %%r14\n\t"                        \
			     "mov 11*8(%%rax), %%r15\n\t"                        \
			     "mov $" #nr ", %%eax\n\t" insn "\n\t"               \
			     "pop %%rax\n\t"                                     \
			     "mov %%rbx, 0*8(%%rax)\n\t"                         \
			     "mov %%rdx, 1*8(%%rax)\n\t"                         \
			     "mov %%rsi, 2*8(%%rax)\n\t"                         \
			     "mov %%rdi, 3*8(%%rax)\n\t"                         \
			     "mov %%rbp, 4*8(%%rax)\n\t"                         \
			     "mov %%r8, 5*8(%%rax)\n\t"                          \
			     "mov %%r9, 6*8(%%rax)\n\t"                          \
			     "mov %%r10, 7*8(%%rax)\n\t"                         \
			     "mov %%r12, 8*8(%%rax)\n\t"                         \
			     "mov %%r13, 9*8(%%rax)\n\t"                         \
			     "mov %%r14, 10*8(%%rax)\n\t"                        \
			     "mov %%r15, 11*8(%%rax)\n\t"                        \
			     "pop %%rbx\n\t"                                     \
			     "pop %%rbp"                                         \
			     :                                                   \
			     : "a"(&r)                                           \
			     : "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", \
			       "r12", "r13", "r14", "r15", "memory")

static void seed(struct regs *r)
{
	unsigned long *w = (unsigned long *)r;

	for (unsigned int i = 0; i < sizeof(*r) / sizeof(*w); i++)
		w[i] = 0x0101010101010101UL * (i + 1) + 0x7000;
}

int main(int argc, char **argv)
{
	static const unsigned long enosys_64[] = {
		134, 174, 177, 180, 185, 205, 211, 214, 236, 335, 511, 512, 547, 548,
		0x40000000, 0x40000027, 0xffffffffffffffffUL,
	};
	static const unsigned long enosys_32[] = { 17, 31, 32, 35, 387 };
	int x32 = argc > 1 && !strcmp(argv[1], "x32");
	struct regs r, want;
	char what[64];

	if (!x32) {
		for (unsigned int i = 0; i < sizeof(enosys_64) / sizeof(*enosys_64); i++) {
			snprintf(what, sizeof(what), "syscall %#lx is ENOSYS", enosys_64[i]);
			check(what, sys64(enosys_64[i], 0) == -ENOSYS);
		}
	}
	check("priority max of FIFO", sys64(146, SCHED_FIFO) == 99);
	check("priority max of an unknown policy", sys64(146, 4) == -EINVAL);
	check("priority min of FIFO", sys64(147, SCHED_FIFO) == 1);
	check("the policy is the low half of rdi", sys64(146, 0x100000000UL + SCHED_FIFO) == 99);
	check("only the low 32 bits of the number count", sys64(0x100000000UL + 146, SCHED_FIFO) == (x32 ? -ENOSYS : 99));

	seed(&r);
	want = r;
	LOAD_AND_CALL("syscall", 39);
	check("SYSCALL keeps every register but rax, rcx and r11", !memcmp(&r, &want, sizeof(r)));

	check("int 0x80 priority max of FIFO", sys32(159, SCHED_FIFO) == 99);
	check("int 0x80 sched_yield", sys32(158, 0) == 0);
	check("int 0x80 getpid is SYSCALL's", sys32(20, 0) == sys64(39, 0));
	for (unsigned int i = 0; i < sizeof(enosys_32) / sizeof(*enosys_32); i++) {
		snprintf(what, sizeof(what), "int 0x80 %lu is ENOSYS", enosys_32[i]);
		check(what, sys32(enosys_32[i], 0) == -ENOSYS);
	}
	seed(&r);
	want = r;
	LOAD_AND_CALL("int $0x80", 20);
	check("int 0x80 keeps r8-r15", !memcmp(&r.r8, &want.r8, 7 * sizeof(unsigned long)));

	if (x32) {
		check("x32 priority max", sys64(X32_BIT + 146, SCHED_FIFO) == 99);
		check("x32 548 is ENOSYS", sys64(X32_BIT + 548, 0) == -ENOSYS);
	}
	return failures;
}
