/* Limb-array primitives under the multi-precision integers.  Sizes are in
 * limbs and at least 1 unless a function says otherwise; results may
 * overlap an operand only where a function says so. */
#ifndef _LIB_MPI_INTERNAL_H
#define _LIB_MPI_INTERNAL_H

#include <tarel/mpi.h>

/* From this many limbs on, products are computed by Karatsuba's method. */
#define KARATSUBA_THRESHOLD 16

typedef unsigned __int128 mpi_dlimb_t;

/* Scratch for unbalanced Karatsuba products, kept across the pieces of
 * one product and the calls of one exponentiation. */
struct karatsuba_ctx {
	struct karatsuba_ctx *next;
	mpi_ptr_t tspace;
	mpi_size_t tspace_size;
	mpi_ptr_t tp;
	mpi_size_t tp_size;
};

static inline void MPN_COPY(mpi_ptr_t d, const mpi_limb_t *s, mpi_size_t n)
{
	if (n > 0)
		__builtin_memmove(d, s, (size_t)n * sizeof(mpi_limb_t));
}

static inline void MPN_ZERO(mpi_ptr_t d, mpi_size_t n)
{
	if (n > 0)
		__builtin_memset(d, 0, (size_t)n * sizeof(mpi_limb_t));
}

/* Drops leading zero limbs from a size. */
static inline mpi_size_t mpn_normalized_size(const mpi_limb_t *d, mpi_size_t n)
{
	while (n > 0 && d[n - 1] == 0)
		n--;
	return n;
}

static inline unsigned count_leading_zeros(mpi_limb_t x)
{
	return x ? (unsigned)__builtin_clzl(x) : BITS_PER_MPI_LIMB;
}

/* (n1:n0) / d with n1 < d, so the quotient fits one limb: a single DIV,
 * no run-time library call for 128-bit division. */
static inline mpi_limb_t udiv_qrnnd(mpi_limb_t *r, mpi_limb_t n1, mpi_limb_t n0, mpi_limb_t d)
{
	mpi_limb_t q, rem;

	__asm__("divq %4" : "=a"(q), "=d"(rem) : "a"(n0), "d"(n1), "rm"(d));
	*r = rem;
	return q;
}

extern "C" {

mpi_limb_t mpihelp_add_n(mpi_ptr_t res, const mpi_limb_t *s1, const mpi_limb_t *s2,
			 mpi_size_t size);
mpi_limb_t mpihelp_sub_n(mpi_ptr_t res, const mpi_limb_t *s1, const mpi_limb_t *s2,
			 mpi_size_t size);
mpi_limb_t mpihelp_mul_1(mpi_ptr_t res, const mpi_limb_t *s1, mpi_size_t size,
			 mpi_limb_t s2);
mpi_limb_t mpihelp_addmul_1(mpi_ptr_t res, const mpi_limb_t *s1, mpi_size_t size,
			    mpi_limb_t s2);
mpi_limb_t mpihelp_submul_1(mpi_ptr_t res, const mpi_limb_t *s1, mpi_size_t size,
			    mpi_limb_t s2);
/* Shifts by 1..63 bits; the result may overlap the source where the
 * direction allows (lshift walks down, rshift up). */
mpi_limb_t mpihelp_lshift(mpi_ptr_t wp, const mpi_limb_t *up, mpi_size_t usize, unsigned cnt);
mpi_limb_t mpihelp_rshift(mpi_ptr_t wp, const mpi_limb_t *up, mpi_size_t usize, unsigned cnt);
int mpihelp_cmp(const mpi_limb_t *op1, const mpi_limb_t *op2, mpi_size_t size);

/* prodp (usize + vsize limbs) = up * vp, vsize <= usize; *result gets the
 * top limb. */
[[nodiscard]] int mpihelp_mul(mpi_ptr_t prodp, const mpi_limb_t *up, mpi_size_t usize,
			      const mpi_limb_t *vp, mpi_size_t vsize, mpi_limb_t *result);
[[nodiscard]] int mpihelp_mul_karatsuba_case(mpi_ptr_t prodp, const mpi_limb_t *up,
					     mpi_size_t usize, const mpi_limb_t *vp,
					     mpi_size_t vsize, struct karatsuba_ctx *ctx);
void mpihelp_release_karatsuba_ctx(struct karatsuba_ctx *ctx);
/* Balanced products of size limbs; tspace holds 2 * size limbs. */
void mpihelp_mul_n(mpi_ptr_t prodp, const mpi_limb_t *up, const mpi_limb_t *vp,
		   mpi_size_t size, mpi_ptr_t tspace);
void mpih_sqr_n_basecase(mpi_ptr_t prodp, const mpi_limb_t *up, mpi_size_t size);
void mpih_sqr_n(mpi_ptr_t prodp, const mpi_limb_t *up, mpi_size_t size, mpi_ptr_t tspace);

/* Divides np (nsize limbs) by dp (dsize limbs, top bit set, nsize >=
 * dsize): the quotient's low nsize - dsize + qextra_limbs limbs go to qp
 * (qp may be np + dsize), the remainder is left in np[0..dsize), and the
 * quotient's top limb (0 or 1) is returned.  With extra fraction limbs np
 * must have room for one limb above nsize. */
mpi_limb_t mpihelp_divrem(mpi_ptr_t qp, mpi_size_t qextra_limbs, mpi_ptr_t np, mpi_size_t nsize,
			  const mpi_limb_t *dp, mpi_size_t dsize);

} /* extern "C" */

/* Adds a single limb into s1 (size limbs); returns the carry out. */
static inline mpi_limb_t mpihelp_add_1(mpi_ptr_t res, const mpi_limb_t *s1, mpi_size_t size,
				       mpi_limb_t s2)
{
	for (mpi_size_t i = 0; i < size; i++) {
		mpi_limb_t x = s1[i] + s2;
		s2 = x < s2;
		res[i] = x;
	}
	return s2;
}

static inline mpi_limb_t mpihelp_sub_1(mpi_ptr_t res, const mpi_limb_t *s1, mpi_size_t size,
				       mpi_limb_t s2)
{
	for (mpi_size_t i = 0; i < size; i++) {
		mpi_limb_t x = s1[i];
		res[i] = x - s2;
		s2 = x < s2;
	}
	return s2;
}

/* res = s1 - s2 with s1_size >= s2_size >= 1 limbs; returns the borrow. */
static inline mpi_limb_t mpihelp_sub(mpi_ptr_t res, const mpi_limb_t *s1, mpi_size_t s1_size,
				     const mpi_limb_t *s2, mpi_size_t s2_size)
{
	mpi_limb_t cy = mpihelp_sub_n(res, s1, s2, s2_size);

	if (s1_size > s2_size)
		cy = mpihelp_sub_1(res + s2_size, s1 + s2_size, s1_size - s2_size, cy);
	return cy;
}

#endif
