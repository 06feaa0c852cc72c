/* Products of limb arrays: schoolbook below KARATSUBA_THRESHOLD limbs,
 * Karatsuba's method from there on, for balanced products, squares and,
 * piece by piece, unbalanced products.
 *
 * Karatsuba for an even size 2n, with B = 2^64 and the operands split
 * into halves U1 U0 and V1 V0:
 *   UV = (B^2n + B^n) U1V1 + B^n (U1 - U0)(V0 - V1) + (B^n + 1) U0V0
 * The middle product is formed from absolute differences and its sign
 * kept apart.  A balanced product of size limbs needs 2 * size limbs of
 * scratch (size for its own partial products, the rest for the halves'). */
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/slab.h>

#include "mpi-internal.h"

/* Schoolbook rows over u (usize limbs), one per limb of v (vsize >= 1
 * limbs): the first row is written, the others added; rows by 0 or 1
 * need no product.  Returns the top limb of the usize + vsize. */
static mpi_limb_t mul_basecase(mpi_ptr_t prodp, const mpi_limb_t *up, mpi_size_t usize,
			       const mpi_limb_t *vp, mpi_size_t vsize)
{
	mpi_limb_t v_limb = vp[0];
	mpi_limb_t cy;

	if (v_limb <= 1) {
		if (v_limb == 1)
			MPN_COPY(prodp, up, usize);
		else
			MPN_ZERO(prodp, usize);
		cy = 0;
	} else {
		cy = mpihelp_mul_1(prodp, up, usize, v_limb);
	}
	prodp[usize] = cy;
	prodp++;

	for (mpi_size_t i = 1; i < vsize; i++) {
		v_limb = vp[i];
		if (v_limb <= 1) {
			cy = 0;
			if (v_limb == 1)
				cy = mpihelp_add_n(prodp, prodp, up, usize);
		} else {
			cy = mpihelp_addmul_1(prodp, up, usize, v_limb);
		}
		prodp[usize] = cy;
		prodp++;
	}
	return cy;
}

static inline void mul_n_basecase(mpi_ptr_t prodp, const mpi_limb_t *up, const mpi_limb_t *vp,
				  mpi_size_t size)
{
	mul_basecase(prodp, up, size, vp, size);
}

/* Makes *space hold at least 2 * n limbs (its recorded size is n). */
static int karatsuba_space(mpi_ptr_t *space, mpi_size_t *space_size, mpi_size_t n)
{
	if (*space && *space_size >= n)
		return 0;
	mpi_free_limb_space(*space);
	*space = mpi_alloc_limb_space(2 * n);
	if (!*space) {
		*space_size = 0;
		return -ENOMEM;
	}
	*space_size = n;
	return 0;
}

static void mul_n(mpi_ptr_t prodp, const mpi_limb_t *up, const mpi_limb_t *vp, mpi_size_t size,
		  mpi_ptr_t tspace);

static inline void mul_n_recurse(mpi_ptr_t prodp, const mpi_limb_t *up, const mpi_limb_t *vp,
				 mpi_size_t size, mpi_ptr_t tspace)
{
	if (size < KARATSUBA_THRESHOLD)
		mul_n_basecase(prodp, up, vp, size);
	else
		mul_n(prodp, up, vp, size, tspace);
}

/* |a - b| over n limbs into d; returns whether a < b. */
static bool abs_diff(mpi_ptr_t d, const mpi_limb_t *a, const mpi_limb_t *b, mpi_size_t n)
{
	if (mpihelp_cmp(a, b, n) >= 0) {
		mpihelp_sub_n(d, a, b, n);
		return false;
	}
	mpihelp_sub_n(d, b, a, n);
	return true;
}

/* Adds H (B^n + B^2n) and L (1 + B^n) into prodp (4n limbs) around a
 * middle term already formed in tspace: on entry prodp[2n..4n) holds H and
 * tspace[0..2n) the middle product, to be subtracted when negative; L is
 * computed by the caller's callback into tspace after the middle term is
 * consumed.  Shared by products and squares. */
template <typename LowProduct>
static void karatsuba_combine(mpi_ptr_t prodp, mpi_size_t hsize, mpi_ptr_t tspace, bool negative,
			      LowProduct low_product)
{
	const mpi_size_t size = 2 * hsize;
	mpi_limb_t cy;

	/* H (B^n + B^2n): prodp[n..2n) = h0, prodp[2n..3n) = h0 + h1, the
	 * carry pending at prodp[3n]. */
	MPN_COPY(prodp + hsize, prodp + size, hsize);
	cy = mpihelp_add_n(prodp + size, prodp + size, prodp + size + hsize, hsize);

	/* The middle term, B^n M. */
	if (negative)
		cy -= mpihelp_sub_n(prodp + hsize, prodp + hsize, tspace, size);
	else
		cy += mpihelp_add_n(prodp + hsize, prodp + hsize, tspace, size);

	/* L B^n, then L. */
	low_product(tspace);
	cy += mpihelp_add_n(prodp + hsize, prodp + hsize, tspace, size);
	if (cy)
		mpihelp_add_1(prodp + hsize + size, prodp + hsize + size, hsize, cy);

	MPN_COPY(prodp, tspace, hsize);
	cy = mpihelp_add_n(prodp + hsize, prodp + hsize, tspace + hsize, hsize);
	if (cy)
		mpihelp_add_1(prodp + size, prodp + size, size, 1);
}

static void mul_n(mpi_ptr_t prodp, const mpi_limb_t *up, const mpi_limb_t *vp, mpi_size_t size,
		  mpi_ptr_t tspace)
{
	if (size & 1) {
		/* The even lower part recursively, then the two cross rows of
		 * the top limbs. */
		const mpi_size_t esize = size - 1;
		mpi_limb_t cy;

		mul_n_recurse(prodp, up, vp, esize, tspace);
		cy = mpihelp_addmul_1(prodp + esize, up, esize, vp[esize]);
		prodp[esize + esize] = cy;
		cy = mpihelp_addmul_1(prodp + esize, vp, size, up[esize]);
		prodp[esize + size] = cy;
		return;
	}

	const mpi_size_t hsize = size / 2;
	bool negative;

	/* H = U1 V1 in the top half of the product. */
	mul_n_recurse(prodp + size, up + hsize, vp + hsize, hsize, tspace);

	/* |U1 - U0| and |V0 - V1| in the product's low half, their product
	 * in tspace. */
	negative = abs_diff(prodp, up + hsize, up, hsize);
	negative ^= abs_diff(prodp + hsize, vp, vp + hsize, hsize);
	mul_n_recurse(tspace, prodp, prodp + hsize, hsize, tspace + size);

	karatsuba_combine(prodp, hsize, tspace, negative, [&](mpi_ptr_t t) {
		mul_n_recurse(t, up, vp, hsize, t + size);
	});
}

void mpih_sqr_n_basecase(mpi_ptr_t prodp, const mpi_limb_t *up, mpi_size_t size)
{
	mul_n_basecase(prodp, up, up, size);
}

static inline void sqr_n_recurse(mpi_ptr_t prodp, const mpi_limb_t *up, mpi_size_t size,
				 mpi_ptr_t tspace)
{
	if (size < KARATSUBA_THRESHOLD)
		mpih_sqr_n_basecase(prodp, up, size);
	else
		mpih_sqr_n(prodp, up, size, tspace);
}

void mpih_sqr_n(mpi_ptr_t prodp, const mpi_limb_t *up, mpi_size_t size, mpi_ptr_t tspace)
{
	if (size & 1) {
		const mpi_size_t esize = size - 1;
		mpi_limb_t cy;

		sqr_n_recurse(prodp, up, esize, tspace);
		cy = mpihelp_addmul_1(prodp + esize, up, esize, up[esize]);
		prodp[esize + esize] = cy;
		cy = mpihelp_addmul_1(prodp + esize, up, size, up[esize]);
		prodp[esize + size] = cy;
		return;
	}

	const mpi_size_t hsize = size / 2;

	sqr_n_recurse(prodp + size, up + hsize, hsize, tspace);
	/* The middle term -(U1 - U0)^2 is never positive. */
	abs_diff(prodp, up + hsize, up, hsize);
	sqr_n_recurse(tspace, prodp, hsize, tspace + size);

	karatsuba_combine(prodp, hsize, tspace, true, [&](mpi_ptr_t t) {
		sqr_n_recurse(t, up, hsize, t + size);
	});
}

extern "C" {

void mpihelp_mul_n(mpi_ptr_t prodp, const mpi_limb_t *up, const mpi_limb_t *vp, mpi_size_t size,
		   mpi_ptr_t tspace)
{
	if (up == vp)
		sqr_n_recurse(prodp, up, size, tspace);
	else
		mul_n_recurse(prodp, up, vp, size, tspace);
}

int mpihelp_mul_karatsuba_case(mpi_ptr_t prodp, const mpi_limb_t *up, mpi_size_t usize,
			       const mpi_limb_t *vp, mpi_size_t vsize, struct karatsuba_ctx *ctx)
{
	mpi_limb_t cy;

	if (karatsuba_space(&ctx->tspace, &ctx->tspace_size, vsize))
		return -ENOMEM;

	mul_n(prodp, up, vp, vsize, ctx->tspace);
	prodp += vsize;
	up += vsize;
	usize -= vsize;

	if (usize >= vsize) {
		if (karatsuba_space(&ctx->tp, &ctx->tp_size, vsize))
			return -ENOMEM;

		do {
			mul_n(ctx->tp, up, vp, vsize, ctx->tspace);
			cy = mpihelp_add_n(prodp, prodp, ctx->tp, vsize);
			mpihelp_add_1(prodp + vsize, ctx->tp + vsize, vsize, cy);
			prodp += vsize;
			up += vsize;
			usize -= vsize;
		} while (usize >= vsize);
	}

	if (usize) {
		/* The remainder piece, usize < vsize limbs: its product with v
		 * goes through tp, grown to vsize + usize limbs. */
		if (karatsuba_space(&ctx->tp, &ctx->tp_size, vsize))
			return -ENOMEM;

		if (usize < KARATSUBA_THRESHOLD) {
			mpi_limb_t tmp;

			if (mpihelp_mul(ctx->tp, vp, vsize, up, usize, &tmp) < 0)
				return -ENOMEM;
		} else {
			if (!ctx->next) {
				ctx->next = (struct karatsuba_ctx *)kzalloc(sizeof(*ctx->next),
									     GFP_KERNEL);
				if (!ctx->next)
					return -ENOMEM;
			}
			if (mpihelp_mul_karatsuba_case(ctx->tp, vp, vsize, up, usize, ctx->next) < 0)
				return -ENOMEM;
		}

		cy = mpihelp_add_n(prodp, prodp, ctx->tp, vsize);
		mpihelp_add_1(prodp + vsize, ctx->tp + vsize, usize, cy);
	}

	return 0;
}

void mpihelp_release_karatsuba_ctx(struct karatsuba_ctx *ctx)
{
	struct karatsuba_ctx *next;

	mpi_free_limb_space(ctx->tp);
	mpi_free_limb_space(ctx->tspace);
	for (ctx = ctx->next; ctx; ctx = next) {
		next = ctx->next;
		mpi_free_limb_space(ctx->tp);
		mpi_free_limb_space(ctx->tspace);
		kzfree(ctx);
	}
}

int mpihelp_mul(mpi_ptr_t prodp, const mpi_limb_t *up, mpi_size_t usize, const mpi_limb_t *vp,
		mpi_size_t vsize, mpi_limb_t *result)
{
	mpi_ptr_t prod_endp = prodp + usize + vsize - 1;
	struct karatsuba_ctx ctx = {};

	if (vsize < KARATSUBA_THRESHOLD) {
		mpi_limb_t cy;

		if (!vsize) {
			*result = 0;
			return 0;
		}

		cy = mul_basecase(prodp, up, usize, vp, vsize);
		*result = cy;
		return 0;
	}

	int err = mpihelp_mul_karatsuba_case(prodp, up, usize, vp, vsize, &ctx);
	mpihelp_release_karatsuba_ctx(&ctx);
	if (err)
		return err;
	*result = *prod_endp;
	return 0;
}

} /* extern "C" */
