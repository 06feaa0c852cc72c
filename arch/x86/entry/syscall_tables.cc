/* The two system-call tables, built at compile time from the one list of
 * arch/x86/entry/syscalls/syscall_list.h: every slot sys_ni_syscall, then
 * each listed slot its entry.  Read-only: nothing changes them after the
 * image is linked. */
#include <asm/syscall.h>
#include <tarel/syscalls.h>
#include <tarel/types.h>

#define __SYSCALL_64(nr, sym) extern "C" long sym(const struct pt_regs *);
#define __SYSCALL_I386(nr, sym) extern "C" long sym(const struct pt_regs *);
#include "syscalls/syscall_list.h"
#undef __SYSCALL_64
#undef __SYSCALL_I386

namespace {

template <size_t N> struct syscall_slots {
	sys_call_ptr_t call[N];
};

constexpr syscall_slots<NR_syscalls> slots_64()
{
	syscall_slots<NR_syscalls> t{};

	for (sys_call_ptr_t &c : t.call)
		c = sys_ni_syscall;
#define __SYSCALL_64(nr, sym) t.call[nr] = sym;
#define __SYSCALL_I386(nr, sym)
#include "syscalls/syscall_list.h"
#undef __SYSCALL_64
#undef __SYSCALL_I386
	return t;
}

constexpr syscall_slots<IA32_NR_syscalls> slots_ia32()
{
	syscall_slots<IA32_NR_syscalls> t{};

	for (sys_call_ptr_t &c : t.call)
		c = sys_ni_syscall;
#define __SYSCALL_64(nr, sym)
#define __SYSCALL_I386(nr, sym) t.call[nr] = sym;
#include "syscalls/syscall_list.h"
#undef __SYSCALL_64
#undef __SYSCALL_I386
	return t;
}

constexpr syscall_slots<NR_syscalls> table_64 = slots_64();
constexpr syscall_slots<IA32_NR_syscalls> table_ia32 = slots_ia32();

} // namespace

/* Slots b .. b + n - 1 of a table, as an initializer list. */
#define SLOTS1(t, b) t.call[b]
#define SLOTS2(t, b) SLOTS1(t, b), SLOTS1(t, (b) + 1)
#define SLOTS4(t, b) SLOTS2(t, b), SLOTS2(t, (b) + 2)
#define SLOTS8(t, b) SLOTS4(t, b), SLOTS4(t, (b) + 4)
#define SLOTS16(t, b) SLOTS8(t, b), SLOTS8(t, (b) + 8)
#define SLOTS32(t, b) SLOTS16(t, b), SLOTS16(t, (b) + 16)
#define SLOTS64(t, b) SLOTS32(t, b), SLOTS32(t, (b) + 32)
#define SLOTS128(t, b) SLOTS64(t, b), SLOTS64(t, (b) + 64)
#define SLOTS256(t, b) SLOTS128(t, b), SLOTS128(t, (b) + 128)
#define SLOTS512(t, b) SLOTS256(t, b), SLOTS256(t, (b) + 256)

static_assert(NR_syscalls == 512 + 32 + 4, "the 64-bit table's initializer");
extern "C" const sys_call_ptr_t sys_call_table[NR_syscalls] = {
	SLOTS512(table_64, 0), SLOTS32(table_64, 512), SLOTS4(table_64, 544),
};

static_assert(IA32_NR_syscalls == 256 + 128 + 2 + 1, "the 32-bit table's initializer");
extern "C" const sys_call_ptr_t ia32_sys_call_table[IA32_NR_syscalls] = {
	SLOTS256(table_ia32, 0), SLOTS128(table_ia32, 256), SLOTS2(table_ia32, 384),
	SLOTS1(table_ia32, 386),
};
