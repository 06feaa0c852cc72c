/* In-kernel suite of the user-access primitives on the real trap path.
 *
 * No user address space exists for a kernel thread, so the faults come
 * from addresses that are not canonical: with the kernel limit every
 * primitive accepts them, the access raises a general-protection fault,
 * and the fix-up from the exception table must turn it into the
 * primitive's error.  With the user limit the same calls must fail before
 * any access (kernel buffers, readable here, stay unread).  After each
 * call the user-access window must be closed again: with SMAP (-cpu max)
 * a stale AC flag would open user memory to the rest of the kernel. */
#include <asm/irqflags.h>
#include <asm/processor-flags.h>
#include <asm/checksum.h>
#include <tarel/errno.h>
#include <tarel/gfp.h>
#include <tarel/ktest.h>
#include <tarel/mm.h>
#include <tarel/sched.h>
#include <tarel/string.h>
#include <tarel/uaccess.h>
#include <tarel/uio.h>

/* Loads from here raise #GP. */
#define NONCANONICAL 0x8000000000000000UL

static bool ac_clear(void)
{
	return !(native_save_fl() & X86_EFLAGS_AC);
}

/* The kernel limit for the rest of a scope; the user limit after. */
struct kernel_ds_scope {
	mm_segment_t old;

	kernel_ds_scope() : old(get_fs()) { set_fs(KERNEL_DS); }
	~kernel_ds_scope() { set_fs(old); }
	kernel_ds_scope(const kernel_ds_scope &) = delete;
	kernel_ds_scope &operator=(const kernel_ds_scope &) = delete;
};

static void faults_become_errors_with_the_kernel_limit(struct ktest_case *tc)
{
	kernel_ds_scope ds;
	void __user *bad = (void __user *)NONCANONICAL;
	unsigned char buf[64];
	u64 val = 99;
	char str[32];
	int err = 0;

	KTEST_EXPECT_EQ(tc, get_user(val, (u64 __user *)bad), -EFAULT);
	KTEST_EXPECT_EQ(tc, val, 0u);
	KTEST_EXPECT(tc, ac_clear());
	KTEST_EXPECT_EQ(tc, put_user(val, (u64 __user *)bad), -EFAULT);
	KTEST_EXPECT(tc, ac_clear());

	memset(buf, 0xee, sizeof(buf));
	KTEST_EXPECT_EQ(tc, copy_from_user(buf, bad, sizeof(buf)), sizeof(buf));
	KTEST_EXPECT(tc, !memchr_inv(buf, 0, sizeof(buf)));
	KTEST_EXPECT(tc, ac_clear());
	KTEST_EXPECT_EQ(tc, copy_to_user(bad, buf, sizeof(buf)), sizeof(buf));
	KTEST_EXPECT(tc, ac_clear());
	KTEST_EXPECT_EQ(tc, clear_user(bad, 20), 20u);
	KTEST_EXPECT(tc, ac_clear());

	KTEST_EXPECT_EQ(tc, strnlen_user((const char __user *)bad, 32), 0);
	KTEST_EXPECT(tc, ac_clear());
	KTEST_EXPECT_EQ(tc, strncpy_from_user(str, (const char __user *)bad, sizeof(str)), -EFAULT);
	KTEST_EXPECT(tc, ac_clear());

	(void)csum_partial_copy_from_user(bad, buf, 40, 0, &err);
	KTEST_EXPECT_EQ(tc, err, -EFAULT);
	KTEST_EXPECT(tc, ac_clear());

	/* A batch goes on after its fault and reports it at the end. */
	u32 a = 1, b = 2;
	err = 0;
	get_user_try {
		get_user_ex(a, (u32 __user *)bad);
		get_user_ex(b, (u32 __user *)buf);
	} get_user_catch(err);
	KTEST_EXPECT_EQ(tc, err, -EFAULT);
	KTEST_EXPECT_EQ(tc, (unsigned int)current->thread.uaccess_err, 1u);
	KTEST_EXPECT_EQ(tc, a, 0u);
	KTEST_EXPECT_EQ(tc, b, 0u); /* buf was zeroed above */
	KTEST_EXPECT(tc, ac_clear());
}

/* Kernel memory is readable here: only the range check stops the calls. */
static void the_user_limit_refuses_before_any_access(struct ktest_case *tc)
{
	static unsigned char kernel_data[64] = { 1, 2, 3, 4, 5, 6, 7, 8 };
	static char kernel_str[] = "kernel";
	const void __user *k = (const void __user *)kernel_data;
	unsigned char buf[64];
	u64 val = 99;
	char str[16];

	KTEST_ASSERT(tc, segment_eq(get_fs(), USER_DS));
	KTEST_EXPECT_EQ(tc, get_user(val, (const u64 __user *)k), -EFAULT);
	KTEST_EXPECT_EQ(tc, val, 0u);
	KTEST_EXPECT_EQ(tc, put_user(val, (u64 __user *)kernel_data), -EFAULT);
	KTEST_EXPECT_EQ(tc, kernel_data[0], 1);

	memset(buf, 0xee, sizeof(buf));
	KTEST_EXPECT_EQ(tc, copy_from_user(buf, k, sizeof(buf)), sizeof(buf));
	KTEST_EXPECT(tc, !memchr_inv(buf, 0, sizeof(buf)));
	KTEST_EXPECT_EQ(tc, copy_to_user((void __user *)kernel_data, buf, 8), 8u);
	KTEST_EXPECT_EQ(tc, kernel_data[7], 8);
	KTEST_EXPECT_EQ(tc, clear_user((void __user *)kernel_data, 8), 8u);
	KTEST_EXPECT_EQ(tc, kernel_data[0], 1);
	KTEST_EXPECT_EQ(tc, strnlen_user((const char __user *)kernel_str, 16), 0);
	KTEST_EXPECT_EQ(tc, strncpy_from_user(str, (const char __user *)kernel_str, 16), -EFAULT);
	KTEST_EXPECT(tc, ac_clear());
}

/* Widening the limit and restoring it both mark the task for the check on
 * the way back to user mode. */
static void changing_the_limit_marks_the_task(struct ktest_case *tc)
{
	clear_tsk_thread_flag(current, TIF_FSCHECK);
	{
		kernel_ds_scope ds;

		KTEST_EXPECT(tc, uaccess_kernel());
		KTEST_EXPECT_EQ(tc, user_addr_max(), ~0UL);
		KTEST_EXPECT(tc, test_tsk_thread_flag(current, TIF_FSCHECK));
		clear_tsk_thread_flag(current, TIF_FSCHECK);
	}
	KTEST_EXPECT(tc, test_tsk_thread_flag(current, TIF_FSCHECK));
	KTEST_EXPECT_EQ(tc, user_addr_max(), 0x7ffffffff000UL);
	clear_tsk_thread_flag(current, TIF_FSCHECK);
}

/* The window really opens where the processor has SMAP, and closes. */
static void the_window_opens_and_closes(struct ktest_case *tc)
{
	stac();
	KTEST_EXPECT_EQ(tc, !ac_clear(), boot_cpu_has(X86_FEATURE_SMAP));
	clac();
	KTEST_EXPECT(tc, ac_clear());
}

static void pagefault_disable_nests_in_the_task(struct ktest_case *tc)
{
	int before = current->pagefault_disabled;

	pagefault_disable();
	pagefault_disable();
	KTEST_EXPECT(tc, pagefault_disabled());
	KTEST_EXPECT(tc, faulthandler_disabled());
	pagefault_enable();
	KTEST_EXPECT(tc, pagefault_disabled());
	pagefault_enable();
	KTEST_EXPECT_EQ(tc, current->pagefault_disabled, before);
}

/* 200 bytes at offset 4000 cross a page: refused on an ordinary page,
 * accepted on the head of an order-1 compound page (they end inside it),
 * refused on its tail page. */
static void page_copies_stay_inside_their_compound_page(struct ktest_case *tc)
{
	struct page *single = alloc_pages(GFP_KERNEL, 0);
	struct page *pair = alloc_pages(GFP_KERNEL | __GFP_COMP, 1);
	unsigned char buf[200];
	struct kvec v = { buf, sizeof(buf) };
	struct iov_iter i;

	if (!single || !pair) {
		KTEST_EXPECT(tc, single && pair);
		goto out;
	}
	memset((char *)page_address(pair) + 4000, 0x6b, 200);
	iov_iter_kvec(&i, ITER_KVEC | READ, &v, 1, sizeof(buf));
	KTEST_EXPECT_EQ(tc, copy_page_to_iter(single, 4000, 200, &i), 0u);
	KTEST_EXPECT_EQ(tc, copy_page_to_iter(pair + 1, 4000, 200, &i), 0u);
	KTEST_EXPECT_EQ(tc, i.count, sizeof(buf));
	KTEST_EXPECT_EQ(tc, copy_page_to_iter(pair, 4000, 200, &i), 200u);
	KTEST_EXPECT_EQ(tc, buf[0], 0x6b);
	KTEST_EXPECT_EQ(tc, buf[199], 0x6b);
out:
	if (single)
		__free_pages(single, 0);
	if (pair)
		__free_pages(pair, 1);
}

/* The atomic page mapping undoes what it did: page faults and migration
 * are as before, and preemption was never touched. */
static void atomic_copy_restores_the_task_state(struct ktest_case *tc)
{
	struct page *page = alloc_pages(GFP_KERNEL, 0);
	unsigned char src[64];
	struct kvec v = { src, sizeof(src) };
	struct iov_iter i;
	int faults_off = current->pagefault_disabled;
	int migrate_off = current->migrate_disable;

	KTEST_ASSERT(tc, page);
	memset(src, 0x3c, sizeof(src));
	iov_iter_kvec(&i, ITER_KVEC | WRITE, &v, 1, sizeof(src));
	KTEST_EXPECT_EQ(tc, iov_iter_copy_from_user_atomic(page, &i, 100, sizeof(src)), sizeof(src));
	KTEST_EXPECT_EQ(tc, ((unsigned char *)page_address(page))[163], 0x3c);
	KTEST_EXPECT_EQ(tc, i.count, sizeof(src)); /* not advanced */
	KTEST_EXPECT_EQ(tc, current->pagefault_disabled, faults_off);
	KTEST_EXPECT_EQ(tc, current->migrate_disable, migrate_off);
	__free_pages(page, 0);
}

static struct ktest_case uaccess_cases[] = {
	KTEST_CASE(faults_become_errors_with_the_kernel_limit),
	KTEST_CASE(the_user_limit_refuses_before_any_access),
	KTEST_CASE(changing_the_limit_marks_the_task),
	KTEST_CASE(the_window_opens_and_closes),
	KTEST_CASE(pagefault_disable_nests_in_the_task),
	KTEST_CASE(page_copies_stay_inside_their_compound_page),
	KTEST_CASE(atomic_copy_restores_the_task_state),
};
KTEST_SUITE(uaccess, uaccess_cases);
