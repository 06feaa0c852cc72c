/* The I/O vector iterator's copies: 4 KiB into and out of four segments of
 * 1 KiB, over kernel segments and over user segments.  Until user programs
 * run, the user segments are kernel buffers reached under the kernel
 * address limit, so the user-copy routines and their range checks are what
 * runs.  iov_iter_init turns such segments into kernel ones, so the user
 * iterator is set up by hand. */
#include <asm/uaccess.h>
#include <tarel/kbench.h>
#include <tarel/string.h>
#include <tarel/uio.h>

namespace {

constexpr size_t SEG = 1024, NSEG = 4, TOTAL = SEG * NSEG;

char flat[TOTAL] __aligned(64);
char segs[NSEG][SEG] __aligned(64);
struct kvec kv[NSEG];
struct iovec iov[NSEG];
mm_segment_t saved_fs;

int vectors_setup(struct kbench *b)
{
	for (size_t i = 0; i < NSEG; i++) {
		kv[i] = { segs[i], SEG };
		iov[i] = { (void __user *)segs[i], SEG };
	}
	memset(flat, 0x5a, sizeof(flat));
	saved_fs = get_fs();
	set_fs(KERNEL_DS);
	return 0;
}

void vectors_teardown(struct kbench *b)
{
	set_fs(saved_fs);
}

void to_kvec(struct kbench *b)
{
	struct iov_iter i;

	iov_iter_kvec(&i, ITER_KVEC | READ, kv, NSEG, TOTAL);
	(void)copy_to_iter(flat, TOTAL, &i);
}

void from_kvec(struct kbench *b)
{
	struct iov_iter i;

	iov_iter_kvec(&i, ITER_KVEC | WRITE, kv, NSEG, TOTAL);
	(void)copy_from_iter(flat, TOTAL, &i);
}

/* A user iterator over iov, as iov_iter_init makes it for a program. */
void user_iter(struct iov_iter *i, unsigned int direction)
{
	i->type = ITER_IOVEC | direction;
	i->iov = iov;
	i->nr_segs = NSEG;
	i->iov_offset = 0;
	i->count = TOTAL;
}

void to_iovec(struct kbench *b)
{
	struct iov_iter i;

	user_iter(&i, READ);
	(void)copy_to_iter(flat, TOTAL, &i);
}

void from_iovec(struct kbench *b)
{
	struct iov_iter i;

	user_iter(&i, WRITE);
	(void)copy_from_iter(flat, TOTAL, &i);
}

} // namespace

KBENCH(copy_to_iter_kvec_4x1k, .op = to_kvec, .iters = 1000, .setup = vectors_setup,
       .teardown = vectors_teardown);
KBENCH(copy_from_iter_kvec_4x1k, .op = from_kvec, .iters = 1000, .setup = vectors_setup,
       .teardown = vectors_teardown);
KBENCH(copy_to_iter_iovec_4x1k_kernel_limit, .op = to_iovec, .iters = 1000,
       .setup = vectors_setup, .teardown = vectors_teardown);
KBENCH(copy_from_iter_iovec_4x1k_kernel_limit, .op = from_iovec, .iters = 1000,
       .setup = vectors_setup, .teardown = vectors_teardown);
