/* Host stand-ins for the image's exception table search: a test program's
 * table is the concatenation of its objects' entries, unsorted (the
 * section is read-only, so it cannot be sorted in place as start-up
 * does), so the search walks all of it.  The real fix-up handlers
 * (arch/x86/mm/extable.cc) apply what it finds; tests/host/support/
 * user_fault.h turns a test process's faults into that path. */
#include <tarel/extable.h>

extern "C" {
extern const struct exception_table_entry __start___ex_table[];
extern const struct exception_table_entry __stop___ex_table[];

/* The early exception stub's nesting count (head_64.S in the image). */
int early_recursion_flag;

const struct exception_table_entry *search_exception_tables(unsigned long addr)
{
	for (const struct exception_table_entry *e = __start___ex_table; e < __stop___ex_table; e++) {
		if (ex_insn_addr(e) == addr)
			return e;
	}
	return nullptr;
}
}

/* What the handlers and the early path report through: the image's trap
 * and oops code, which no test process links.  Weak, so that a test
 * that brings its own wins. */
struct pt_regs;

extern "C" __attribute__((weak)) void refcount_error_report(struct pt_regs *regs, const char *err)
{
}

extern "C" __attribute__((weak)) void show_stack_regs(struct pt_regs *regs)
{
}

extern "C" __attribute__((weak)) void show_regs(struct pt_regs *regs)
{
}

extern "C" __attribute__((weak)) int fixup_bug(struct pt_regs *regs, int trapnr)
{
	return 0;
}

/* The FPU-restore fix-up reloads the initial register state through the
 * modelled FPU; tests that link the FPU code bring the real state and
 * model, which win over these. */
#include <asm/fpu/internal.h>

__attribute__((weak)) union fpregs_state init_fpstate;

extern "C" __attribute__((weak)) int tarel_host_fpu(enum tarel_host_fpu_op op, void *buf, u64 mask)
{
	return 0;
}
