/* Error sequences: lock-free, one compare-and-exchange on one word. */
#include <asm/cmpxchg.h>
#include <tarel/bug.h>
#include <tarel/err.h>
#include <tarel/errseq.h>
#include <tarel/export.h>

/* The error number occupies the bits up to MAX_ERRNO (4095). */
#define ERRSEQ_SHIFT 12
static_assert((1U << ERRSEQ_SHIFT) == MAX_ERRNO + 1, "error field is 12 bits");

/* Set when the current error has been sampled. */
#define ERRSEQ_SEEN (1U << ERRSEQ_SHIFT)

/* One step of the counter above the seen flag. */
#define ERRSEQ_CTR_INC (1U << (ERRSEQ_SHIFT + 1))

extern "C" errseq_t errseq_set(errseq_t *eseq, int err)
{
	errseq_t cur, old;
	/* Negated in unsigned arithmetic: -INT_MIN would overflow. */
	unsigned int errnum = 0U - (unsigned int)err;

	old = READ_ONCE(*eseq);

	if (WARN(unlikely(err == 0 || errnum > MAX_ERRNO), "err = %d\n", err))
		return old;

	for (;;) {
		errseq_t new_val;

		new_val = (old & ~(MAX_ERRNO | ERRSEQ_SEEN)) | errnum;

		/* Only count a new error once the previous one was seen:
		 * openers that have not looked yet lose nothing. */
		if (old & ERRSEQ_SEEN)
			new_val += ERRSEQ_CTR_INC;

		if (new_val == old) {
			cur = new_val;
			break;
		}

		cur = cmpxchg(eseq, old, new_val);

		/* Done when ours went in or someone stored the same value;
		 * either way the value in place is new_val. */
		if (likely(cur == old || cur == new_val)) {
			cur = new_val;
			break;
		}

		old = cur;
	}
	return cur;
}
EXPORT_SYMBOL(errseq_set);

extern "C" errseq_t errseq_sample(errseq_t *eseq)
{
	errseq_t old = READ_ONCE(*eseq);

	/* An error nobody has seen yet must still reach the new opener. */
	if (!(old & ERRSEQ_SEEN))
		old = 0;
	return old;
}
EXPORT_SYMBOL(errseq_sample);

extern "C" int errseq_check(errseq_t *eseq, errseq_t since)
{
	errseq_t cur = READ_ONCE(*eseq);

	if (likely(cur == since))
		return 0;
	return -(int)(cur & MAX_ERRNO);
}
EXPORT_SYMBOL(errseq_check);

extern "C" int errseq_check_and_advance(errseq_t *eseq, errseq_t *since)
{
	int err = 0;
	errseq_t old, new_val;

	old = READ_ONCE(*eseq);
	if (old != *since) {
		/* Mark it seen with one attempt: if that fails, someone else
		 * changed or marked it, and either way the next check from
		 * our new since reports what is new. */
		new_val = old | ERRSEQ_SEEN;
		if (new_val != old)
			cmpxchg(eseq, old, new_val);
		*since = new_val;
		err = -(int)(new_val & MAX_ERRNO);
	}
	return err;
}
EXPORT_SYMBOL(errseq_check_and_advance);
